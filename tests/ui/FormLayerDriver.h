#pragma once
// Acting on the form layer's windows as a user would, for the contracts of the form layer
// (tests/ui/FormLayerContract.cpp) and of the program's forms (tests/app/ProgramFormsContract.cpp):
// one implementation per back end (ui/qt/QtFormLayerDriver.cpp drives Qt's widgets with QTest,
// ui/win32/Win32FormLayerDriver.cpp posts window messages). Sizes are screen pixels.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/Control.h"
#include "ui/Form.h"

namespace velmora::ui::contract {

enum class Key { Enter, KeypadEnter, Down, End, Tab, Space, Escape };

// One thing a user does once a window is up.
using Step = std::function<void()>;

// Runs `steps` from inside whatever message loop runs once `form` is shown and active (a modal
// show, an error box, the application's loop), one step each time the loop is idle, so that what
// a step causes is handled before the next one. If they have not all run within 10 s the form is
// closed, so that a test fails rather than hangs. Returns at once, with a flag that tells later
// whether every step ran.
std::shared_ptr<bool> WhenShown(Form& form, std::vector<Step> steps);

// A key press, given to the control with the focus as the keyboard would.
Step Press(Key key);
// The form closed by its frame's close box.
Step CloseByCloseBox(Form& form);
// A left click on the control.
Step Click(Control& control);

// A message box as the user sees it: its caption, its text (paragraphs joined by a blank line),
// its buttons by name (without mnemonic marks, sorted: their order is each platform's), the
// default one, and its icon.
struct Box {
  bool seen = false;
  std::string caption;
  std::string text;
  std::vector<std::string> buttons;
  std::string defaultButton;
  enum class Icon { None, Error, Warning } icon = Icon::None;
  // Whether every window of the program behind the box is blocked while it is up.
  bool blocksTheProgram = false;
  // How far its centre is from the screen's (the larger of the two distances).
  int offCentre = -1;
};
// Agree: the question's button other than Cancel.
enum class Answer { Enter, Escape, Agree, Cancel, Ok };

// Once a message box is up, records what it shows and answers it. Returns at once; the box's
// `seen` tells later whether one came (within 10 s).
std::shared_ptr<Box> WhenBoxShown(Answer answer);

// Handles window messages until `done` holds or `limitMs` has passed; returns done().
bool PumpUntil(const std::function<bool()>& done, int limitMs = 10000);

// A click on the label that the message loop delivers later, as a click the user makes while the
// program is busy.
void ClickLater(Control& label);
// A key (End) pressed in the control, delivered later as ClickLater's click is.
void KeyLater(Control& control);
// A click with the right mouse button, handled at once.
void RightClick(Control& control);
// A left click, handled at once.
void ClickNow(Control& control);

struct Rect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  int right() const { return left + width; }
  int bottom() const { return top + height; }
};
// The form's client area (its origin 0, 0) and a control's rectangle in it.
Rect ClientArea(const Form& form);
Rect Bounds(const Control& control);
// Whether the user can resize the form (a sizing border, or a frame that gives it other sizes).
bool Resizable(const Form& form);
// Whether the control has the keyboard focus.
bool HasFocus(const Control& control);
// The text a control shows (a label's, a button's).
std::string ShownText(const Control& control);
// Whether the log's last line is in view.
bool LastLineInView(const Control& memo);
// A length in pixels at 96 dpi, in the screen's pixels.
int Scaled(int designPixels);

}  // namespace velmora::ui::contract
