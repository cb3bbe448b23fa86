#pragma once
// What every control on a form has: a place on its owner form and a name. Controls are created
// in tab order: the first one that can take the focus gets it when the form is shown.

#include <memory>
#include <string>

namespace velmora::ui {

class Form;

class Control {
 public:
  virtual ~Control();
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  // Pixels at 96 dpi within the owner's client area.
  void SetBounds(int left, int top, int width, int height);
  // The name tests and accessibility tools find the control by.
  void SetName(const std::string& name);

  struct Native;  // the back end's widget
  Native& native() const { return *native_; }

 protected:
  explicit Control(std::unique_ptr<Native> native);

 private:
  std::unique_ptr<Native> native_;
};

}  // namespace velmora::ui
