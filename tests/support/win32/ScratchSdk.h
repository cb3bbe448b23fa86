#pragma once
// What the tests of the whole Windows program share: a scratch SDK whose tools are stand-ins (the
// scripted child program of tools/testprogs) that answer from fixtures and record how they were
// called, programs started and waited for with bounds, and reading the windows and files they
// leave.
//
// The environment variable VELMORA_EXE names the velmora.exe under test, VELMORA_TESTCHILD the
// scripted child.

#include "GuiScript.h"
#include "base/Utf16.h"
#include "tests/support/Files.h"

#include <string>
#include <vector>

namespace velmora::wholeprogram {

using base::Narrow;
using base::Widen;
using Lines = std::vector<std::string>;

// Bounds on waiting for a program; never reached when it behaves.
constexpr DWORD kWindowLimitMs = 30000;
constexpr DWORD kExitLimitMs = 30000;

std::string Environment(const wchar_t* name);
// Makes every case of the test program fail before it runs while the environment variable `name`
// is empty; for a static initialiser of the program that needs it.
bool RequireEnvironment(const wchar_t* name);
void WriteFileBytes(const std::string& path, const std::string& bytes);
std::string ReadFileBytes(const std::string& path);
bool FileExists(const std::string& path);
std::string Joined(const Lines& lines);
Lines SplitLines(const std::string& text);
bool Contains(const std::string& text, const std::string& part);

// A label for scratch folders (test::ScratchFolder) that gives their names a space and a character
// outside every ANSI code page.
inline constexpr const char* kFolderLabel = "✓ sdk";

// The stand-ins' answers: an aapt listing of com.example.game/.Main, device lists, adb's answers.
extern const char kListing[];
extern const char kOneDevice[];
extern const char kTwoDevices[];
extern const char kNoDevice[];
extern const char kServerStarting[];
extern const char kInstalled[];
extern const char kLaunched[];

// A scratch SDK: <root>\platform-tools\aapt.exe and adb.exe, <root>\avd manager.exe, the
// stand-ins' folder and an APK, in folders whose names have spaces and characters outside every
// ANSI code page; with WithProgram::Copied also <root>\velmora\velmora.exe, a copy of VELMORA_EXE.
// The stand-ins answer as one device that installs and launches the APK until told otherwise.
class Sdk {
 public:
  enum class WithProgram { Copied, None };

  explicit Sdk(WithProgram program = WithProgram::Copied);
  Sdk(const Sdk&) = delete;
  Sdk& operator=(const Sdk&) = delete;

  bool Ready() const { return ready_; }
  const std::string& Root() const { return root_; }
  std::string Exe() const { return root_ + "velmora\\velmora.exe"; }
  std::string Apk() const { return root_ + "apks ✓\\my app ✓.apk"; }
  // The stand-in `tool` (aapt, adb) answers a call whose first word is `word` with `bytes`; with
  // `pauseMs`, it first writes `early` and then waits that long, as adb does while it starts its
  // server.
  void Answer(const std::string& tool, const std::string& word, const std::string& bytes, int pauseMs = 0,
              const std::string& early = {}) const;
  Lines Calls() const;

  // The command lines the program must pass, built here by hand from the tools' table.
  std::string Tool(const std::string& name) const { return "\"" + root_ + "platform-tools\\" + name + "\""; }
  std::string Listing() const { return Tool("aapt") + " l -a \"" + Apk() + "\""; }
  std::string Devices() const { return Tool("adb") + " devices"; }
  // adb's server, started in the background at start-up.
  std::string StartServer() const { return Tool("adb") + " start-server"; }
  std::string Install(const std::string& serialOption) const {
    return Tool("adb") + " " + serialOption + "install -r \"" + Apk() + "\"";
  }
  std::string Launch(const std::string& serialOption) const {
    return Tool("adb") + " " + serialOption + "shell am start -n com.example.game/.Main";
  }
  // The first look at the launched app; the stand-in's answer to it is no process list, so it is the
  // last.
  std::string ProcessCheck(const std::string& serialOption) const {
    return Tool("adb") + " " + serialOption + "shell pidof com.example.game";
  }
  std::string EmulatorManager() const { return "\"" + root_ + "avd manager.exe\""; }
  // The calls of one run on one device, in order.
  Lines OneDeviceRun() const {
    return {StartServer(), Listing(), Devices(), Install(""), Launch(""), ProcessCheck("")};
  }

  // Sets VELMORA_STANDIN_DIR for the programs this process starts from now on.
  void ServeStandIns() const;

 private:
  test::ScratchFolder folder_{kFolderLabel};
  std::string root_ = folder_.Text() + "\\";
  bool ready_ = false;
};

// A started program; ended by force if a test leaves it running.
class Process {
 public:
  // Starts `commandLine` (UTF-8); Started() tells whether it did.
  explicit Process(const std::string& commandLine);
  // Takes over a process handle that someone else started (ShellExecuteEx); null: not started.
  explicit Process(HANDLE process);
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  bool Started() const { return process_ != nullptr; }
  DWORD Id() const { return id_; }
  bool Running() const { return process_ != nullptr && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT; }

  // The exit code once the program has ended by itself, or -1 when it was still running.
  long WaitForExit(DWORD limitMs = kExitLimitMs) const;

  // A visible top-level window of the program with this class (empty: any) and caption (empty:
  // any), once there is one; null when none came.
  HWND WaitForWindow(const std::wstring& className, const std::wstring& caption, DWORD limitMs = kWindowLimitMs) const;

 private:
  HANDLE process_ = nullptr;
  DWORD id_ = 0;
};

// velmora.exe of the scratch SDK started on `apk`, its tools answering from the SDK's stand-ins.
class Program : public Process {
 public:
  Program(const Sdk& sdk, const std::string& apk);
};

// A control's text, asked of the process that owns it.
std::string ControlText(HWND hwnd);
HWND Child(HWND parent, const wchar_t* className);
// The message text of a message box: its one static control with text.
std::string BoxMessage(HWND box);
// Answers the error box that must come with `message`, then waits for the program to have taken
// the answer (the box gone).
void AnswerErrorBox(const Process& program, const std::string& message);

// The stand-ins' records once there are `count` of them (a program started without waiting may
// record a little later), or what there is when the bound runs out.
Lines WaitForCalls(const Sdk& sdk, std::size_t count);

}  // namespace velmora::wholeprogram
