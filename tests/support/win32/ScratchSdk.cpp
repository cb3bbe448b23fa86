/*
 * Builds a throwaway SDK folder whose tools are copies of one scripted child program, then starts
 * programs against it and observes them from outside. Sdk's constructor copies the executables and
 * writes each canned answer through Answer(); Program publishes the script folder in this
 * process's environment before Process starts the child, because the child inherits that
 * environment. Tests then poll for windows, exit codes and recorded calls, each wait limited by a
 * deadline. Paths and text are UTF-8 here and are widened only at the Windows calls. File helpers
 * report failure through an empty result or a missing file, so Sdk::Ready() should be checked
 * before a run.
 */
#include "ScratchSdk.h"

#include <gtest/gtest.h>

#include "tests/support/ScriptedChild.h"

namespace velmora::wholeprogram {

const char kListing[] =
    "AndroidManifest.xml\r\n\r\nAndroid manifest:\r\nN: android=http://schemas.android.com/apk/res/android\r\n"
    "  E: manifest (line=2)\r\n    A: package=\"com.example.game\" (Raw: \"com.example.game\")\r\n"
    "    E: application (line=3)\r\n      E: activity (line=4)\r\n"
    "        A: android:name(0x01010003)=\".Main\" (Raw: \".Main\")\r\n        E: intent-filter (line=5)\r\n"
    "          E: action (line=6)\r\n"
    "            A: android:name(0x01010003)=\"android.intent.action.MAIN\" (Raw: \"android.intent.action.MAIN\")\r\n";
const char kOneDevice[] = "List of devices attached\r\nemulator-5554\tdevice\r\n\r\n";
const char kTwoDevices[] = "List of devices attached\r\nemulator-5554\tdevice\r\nemulator-5556\tdevice\r\n\r\n";
const char kNoDevice[] = "List of devices attached\r\n\r\n";
const char kServerStarting[] = "* daemon not running; starting now at tcp:5037\r\n* daemon started successfully\r\n";
const char kInstalled[] = "Performing Streamed Install\r\nSuccess\r\n";
const char kLaunched[] = "Starting: Intent { cmp=com.example.game/.Main }\r\n";

std::string Environment(const wchar_t* name) {
  // 32768 characters is the Windows limit for a variable's value including its terminator, so one
  // call suffices. A missing variable returns length 0 and comes back as an empty string, just
  // like one that is set but empty.
  std::wstring value(32768, L'\0');
  value.resize(GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size())));
  return Narrow(value);
}

namespace {

class RequiredVariable : public ::testing::Environment {
 public:
  explicit RequiredVariable(const wchar_t* name) : name_(name) {}
  void SetUp() override { ASSERT_FALSE(wholeprogram::Environment(name_).empty()) << Narrow(name_) << " must be set"; }

 private:
  const wchar_t* name_;
};

}  // namespace

bool RequireEnvironment(const wchar_t* name) {
  ::testing::AddGlobalTestEnvironment(new RequiredVariable(name));
  return true;
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  HANDLE file =
      CreateFileW(Widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
}

std::string ReadFileBytes(const std::string& path) {
  std::string bytes;
  HANDLE file = CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return bytes;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
  CloseHandle(file);
  return bytes;
}

bool FileExists(const std::string& path) { return GetFileAttributesW(Widen(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string Joined(const Lines& lines) {
  std::string joined;
  for (const std::string& line : lines) joined += line + "\n";
  return joined;
}

// Carriage returns stay in the lines. A final newline adds no empty line, but inner ones count:
// "a\n\nb\n" gives "a", "" and "b".
Lines SplitLines(const std::string& text) {
  Lines lines;
  std::size_t start = 0;
  for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

Sdk::Sdk(WithProgram program) {
  for (const char* folder : {"platform-tools", "stand-in", "apks ✓"}) {
    CreateDirectoryW(Widen(root_ + folder).c_str(), nullptr);
  }
  const std::wstring standIn = Widen(test::TestChild());
  // The && chain stops at the first failed copy, and the program's copy below can only keep ready_
  // true, not restore it.
  ready_ = CopyFileW(standIn.c_str(), Widen(root_ + "platform-tools\\aapt.exe").c_str(), FALSE) &&
           CopyFileW(standIn.c_str(), Widen(root_ + "platform-tools\\adb.exe").c_str(), FALSE) &&
           CopyFileW(standIn.c_str(), Widen(root_ + "avd manager.exe").c_str(), FALSE);
  if (program == WithProgram::Copied) {
    CreateDirectoryW(Widen(root_ + "velmora").c_str(), nullptr);
    ready_ = ready_ && CopyFileW(Widen(Environment(L"VELMORA_EXE")).c_str(), Widen(Exe()).c_str(), FALSE);
  }
  WriteFileBytes(Apk(), "PK");
  Answer("aapt", "l", kListing);
  Answer("adb", "devices", kOneDevice);
  Answer("adb", "install", kInstalled);
  Answer("adb", "shell", kLaunched);
}

// A script is a list of steps, one per line. With pauseMs 500 it reads: file SCRIPT.early, sleep
// 500, file SCRIPT.answer. The bytes live in files of their own because they contain line breaks.
// Calling again for the same tool and word replaces the former answer.
void Sdk::Answer(const std::string& tool, const std::string& word, const std::string& bytes, int pauseMs,
                 const std::string& early) const {
  const std::string script = root_ + "stand-in\\" + tool + "." + word;
  std::string steps;
  if (pauseMs > 0) {
    WriteFileBytes(script + ".early", early);
    steps += "file " + script + ".early\nsleep " + std::to_string(pauseMs) + "\n";
  }
  WriteFileBytes(script + ".answer", bytes);
  WriteFileBytes(script, steps + "file " + script + ".answer\n");
}

Lines Sdk::Calls() const { return SplitLines(ReadFileBytes(root_ + "stand-in\\calls")); }

void Sdk::ServeStandIns() const { SetEnvironmentVariableW(L"VELMORA_STANDIN_DIR", Widen(root_ + "stand-in").c_str()); }

Process::Process(const std::string& commandLine) {
  std::wstring line = Widen(commandLine);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  // CreateProcessW may write into the command line it is given, hence the mutable copy in `line`.
  // The thread handle is closed at once; the process handle stays open until the destructor.
  if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
    CloseHandle(info.hThread);
    process_ = info.hProcess;
    id_ = info.dwProcessId;
  }
}

Process::Process(HANDLE process) : process_(process), id_(process != nullptr ? GetProcessId(process) : 0) {}

Process::~Process() {
  if (process_ == nullptr) return;
  if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) {
    TerminateProcess(process_, 99);
    // TerminateProcess only begins the ending. Waiting lets Windows release the executable, which
    // cannot be deleted from the scratch folder while it runs.
    WaitForSingleObject(process_, kExitLimitMs);
  }
  CloseHandle(process_);
}

long Process::WaitForExit(DWORD limitMs) const {
  if (process_ == nullptr || WaitForSingleObject(process_, limitMs) != WAIT_OBJECT_0) return -1;
  DWORD code = 0;
  GetExitCodeProcess(process_, &code);
  return static_cast<long>(code);
}

namespace {

struct Search {
  DWORD process;
  std::wstring className;
  std::wstring caption;
  HWND found;
};

// EnumWindows goes on while this returns TRUE and stops at FALSE, so the first match wins.
BOOL CALLBACK MatchWindow(HWND hwnd, LPARAM lParam) {
  auto* search = reinterpret_cast<Search*>(lParam);
  DWORD owner = 0;
  GetWindowThreadProcessId(hwnd, &owner);
  if (owner != search->process || !IsWindowVisible(hwnd)) return TRUE;
  wchar_t name[64] = {};
  GetClassNameW(hwnd, name, 64);
  std::wstring caption(256, L'\0');
  // GetWindowTextW returns the length without the terminator, and longer captions are cut at 255
  // characters.
  caption.resize(static_cast<std::size_t>(GetWindowTextW(hwnd, caption.data(), 256)));
  if ((search->className.empty() || search->className == name) &&
      (search->caption.empty() || search->caption == caption)) {
    search->found = hwnd;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

HWND Process::WaitForWindow(const std::wstring& className, const std::wstring& caption, DWORD limitMs) const {
  Search search{id_, className, caption, nullptr};
  const ULONGLONG deadline = GetTickCount64() + limitMs;
  // The loop gives up early when the process ends, and it looks once before testing the deadline,
  // so a limit of 0 still makes one search.
  while (Running()) {
    EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&search));
    if (search.found != nullptr || GetTickCount64() >= deadline) break;
    Sleep(20);
  }
  return search.found;
}

namespace {

std::string VelmoraCommandLine(const Sdk& sdk, const std::string& apk) {
  sdk.ServeStandIns();
  return "\"" + sdk.Exe() + "\" \"" + apk + "\"";
}

}  // namespace

Program::Program(const Sdk& sdk, const std::string& apk) : Process(VelmoraCommandLine(sdk, apk)) {}

std::string ControlText(HWND hwnd) {
  DWORD_PTR length = 0;
  // GetWindowTextW cannot read a control in another process, so the text is asked for by message,
  // with a time-out against a hung owner.
  if (!SendMessageTimeoutW(hwnd, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length)) return "(no answer)";
  std::wstring text(length + 1, L'\0');
  DWORD_PTR got = 0;
  SendMessageTimeoutW(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG, 5000,
                      &got);
  text.resize(got);
  return Narrow(text);
}

HWND Child(HWND parent, const wchar_t* className) { return FindWindowExW(parent, nullptr, className, nullptr); }

std::string BoxMessage(HWND box) {
  // A message box with an icon has a static control for it that carries no text, so empty ones are
  // passed over.
  for (HWND child = Child(box, L"Static"); child != nullptr; child = FindWindowExW(box, child, L"Static", nullptr)) {
    const std::string text = ControlText(child);
    if (!text.empty()) return text;
  }
  return {};
}

void AnswerErrorBox(const Process& program, const std::string& message) {
  HWND box = program.WaitForWindow(L"#32770", L"Error");
  EXPECT_TRUE(box != nullptr);
  if (box == nullptr) return;
  EXPECT_EQ(BoxMessage(box), message);
  // Posting returns at once, whereas sending would wait for the program's handler. IDOK with a
  // zero high word is what a click on OK delivers.
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  const ULONGLONG deadline = GetTickCount64() + kWindowLimitMs;
  while (IsWindow(box) && IsWindowVisible(box) && GetTickCount64() < deadline) Sleep(20);
}

Lines WaitForCalls(const Sdk& sdk, std::size_t count) {
  const ULONGLONG deadline = GetTickCount64() + kWindowLimitMs;
  Lines calls = sdk.Calls();
  while (calls.size() < count && GetTickCount64() < deadline) {
    Sleep(20);
    calls = sdk.Calls();
  }
  return calls;
}

}  // namespace velmora::wholeprogram
