#pragma once
// The operations through which the install-and-launch sequence talks to the user. The main window
// provides them; tests provide a recording host.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace velmora::workflow {

class Host {
 public:
  virtual ~Host() = default;
  // Adds `text` at the end of the log; line breaks in it add several lines, an empty text adds
  // one empty line.
  virtual void AppendLog(const std::string& text) = 0;
  // A modal error box with `text`, then `explanation` as a second paragraph when it is not empty,
  // and an OK button; returns when the user dismissed it.
  virtual void ShowError(const std::string& text, const std::string& explanation) = 0;
  // A modal question box with `text` and `explanation` as above and two buttons: `agreeButton`,
  // labelled with what it does, and Cancel; the agreeing one is the default when `yesIsDefault`,
  // else Cancel. True for the agreeing button; false for Cancel, for a box closed otherwise, or
  // when no window is left to ask in.
  virtual bool AskYesNo(const std::string& text, const std::string& explanation, const std::string& agreeButton,
                        bool yesIsDefault) = 0;
  // Replaces the log's last line with `text` (adds it to an empty log): a line that shows in place
  // how a wait goes on.
  virtual void ReplaceLastLog(const std::string& text) = 0;
  // The application ends as soon as the current event handler has returned.
  virtual void EndApplication() = 0;
  // Adds `line` to the log, as AppendLog does, for a step that may take a while: from 2 s on the
  // line counts the seconds in place ("LINE 7 s"), until EndStep gives it back as it was.
  virtual void BeginStep(const std::string& line) = 0;
  virtual void EndStep() = 0;
  // Closes the window, and so ends the program, 3000 ms later, unless the user clicks or presses a
  // key in it first: the window then stays until the user closes it, and the log's last line
  // becomes `keptLine`.
  virtual void ArmClose(const std::string& keptLine) = 0;
  // Stops the close that ArmClose set going, if it is still going; true when it was (the user had
  // not kept the window).
  virtual bool HoldClose() = 0;
  // True once the user has closed the window: they cancelled. The sequence then stops at once,
  // says nothing more and starts nothing more.
  virtual bool Closed() = 0;
  // Lets the user pick one of `lines` (the first one selected): the index of the chosen line in
  // `lines`, or none when the user refused or no window is left to ask in.
  virtual std::optional<std::size_t> ChooseDevice(const std::vector<std::string>& lines) = 0;
  // Lets about `ms` milliseconds pass while the window goes on answering (repaints, clicks). False,
  // as soon as it is so, when the application has ended (its window closed): the caller stops.
  virtual bool Wait(int ms) = 0;
};

}  // namespace velmora::workflow
