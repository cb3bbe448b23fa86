#pragma once
// The application object: one per program, created first and destroyed last (after every form).
// It owns the message loop, knows the main window (the first form created) and ends the program
// when that window closes or Terminate is called.

#include <cstddef>
#include <memory>
#include <string>

namespace velmora::ui {

class Application {
 public:
  // Sets up the platform's application object (adopting one that already exists). The platform
  // gets the program's name and the back end's own options only, so none of the arguments is
  // taken for one of its options. A platform object made here belongs to this object, and so to
  // the scope that holds it, never to static storage.
  Application(int& argc, char** argv);
  // Destroys the platform's application object if this one made it.
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // The window icon of every form, from the bytes of a PNG image. Returns false if they do not
  // hold one.
  static bool SetIconPng(const unsigned char* data, std::size_t size);

  // Shows the main window if it is hidden and handles messages until the application ends.
  // Returns at once when it has ended already.
  static void Run();

  // Handles the messages that are waiting, then returns; never waits for new ones.
  static void ProcessMessages();
  // Handles messages as they come for `ms` milliseconds, then returns; at once when the
  // application has ended, or as soon as it ends meanwhile.
  static void HandleMessagesFor(int ms);

  // Ends the application: the message loop stops once the current handler has returned, and any
  // modal form open or opened later closes with no result.
  static void Terminate();
  static bool Terminated();

  // The program's arguments exactly as given: 0 is the program, 1 the first argument. Empty when
  // there is no such argument.
  static std::string ParamStr(int index);
  static int ParamCount();

  // The full path of the running executable, as UTF-8.
  static std::string ExeName();

 private:
  struct Native;  // what the back end made for this object
  std::unique_ptr<Native> native_;
};

}  // namespace velmora::ui
