#pragma once
// A top-level window holding controls. Design values (client size, padding, control bounds) are
// pixels at 96 dots per inch and are scaled with the screen's logical resolution; run-time
// geometry (Left, Top, Width, Height) is in screen pixels and covers the window's frame.

#include <functional>
#include <memory>
#include <string>

namespace velmora::ui {

enum class BorderStyle {
  Single,  // fixed size; title bar with the close box only
  Dialog,  // fixed-size dialog frame with the close box only
};

enum class FormPosition {
  Designed,        // where Left and Top put it
  MainFormCenter,  // its frame centred over the main window's each time it is shown
};

// Modal results. Any value other than mrNone ends a modal show.
inline constexpr int mrNone = 0;
inline constexpr int mrOk = 1;
inline constexpr int mrCancel = 2;

class Form {
 public:
  // The first form created while there is none becomes the application's main window; closing
  // the main window ends the application.
  Form();
  virtual ~Form();
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  void SetCaption(const std::string& caption);
  std::string Caption() const;

  void SetBorderStyle(BorderStyle style);
  void SetPosition(FormPosition position);

  void SetClientSize(int width, int height);
  // With AutoSize on, the client area fits the controls' extent plus the padding on the right and
  // bottom; the controls' positions already hold the padding on the left and top.
  void SetPadding(int padding);
  void SetAutoSize(bool autoSize);

  // A font family and its character height in pixels at 96 dpi; missing families fall back to
  // the platform's sans-serif face.
  void SetFont(const std::string& family, int pixelHeight);

  // The outer window, frame included.
  int Left() const;
  int Top() const;
  int Width() const;
  int Height() const;
  void MoveTo(int left, int top);

  // Called whenever the outer size changes while the window is shown, as when a window manager
  // frames a window only after it was mapped.
  void SetOnFrameChange(std::function<void()> handler);

  // Called when the user presses a mouse button or a key in the window (on the form or any of its
  // controls); not for the frame's buttons.
  void SetOnUserInput(std::function<void()> handler);

  void Show();
  void Hide();
  bool Visible() const;

  // Shows the form modally and returns its modal result once something set one (a button with a
  // modal result, SetModalResult) or the form was closed (mrCancel). Returns mrCancel at once
  // when the application has ended.
  int ShowModal();
  void SetModalResult(int result);
  int ModalResult() const;

  // Closes the form as its close box would.
  void Close();

  // With this on, Escape closes the form as its close box would (a dialog's refusal). Off by
  // default: the main window's closing ends the program.
  void SetCloseOnEscape(bool close);

  struct Native;  // the back end's window
  Native& native() const { return *native_; }

 private:
  std::unique_ptr<Native> native_;
};

}  // namespace velmora::ui
