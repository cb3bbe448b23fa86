// The Win32 child-process runner against real Windows children (velmora_wintestchild.exe, a
// scripted stand-in for a tool), run under Wine.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "WineTest.h"
#include "base/Command.h"
#include "base/Utf16.h"
#include "process/Process.h"

namespace velmora::process {
std::ostream& operator<<(std::ostream& out, CaptureEnd end) {
  switch (end) {
    case CaptureEnd::Finished: return out << "Finished";
    case CaptureEnd::NotStarted: return out << "NotStarted";
    case CaptureEnd::TimedOut: return out << "TimedOut";
  }
  return out << "?";
}
}  // namespace velmora::process

namespace {

using velmora::base::Command;
using velmora::base::Narrow;
using velmora::base::Widen;
using velmora::process::AnswerTest;
using velmora::process::Capture;
using velmora::process::CaptureEnd;
using velmora::process::Captured;
using velmora::process::ReadMode;
using velmora::process::RunCaptured;
using velmora::winetest::Row;

// Long enough never to cut short a command that is meant to finish, even on a loaded machine.
constexpr int kGenerousTimeoutMs = 30000;

const char* Name(ReadMode mode) { return mode == ReadMode::ToEnd ? "read to end" : "until answer"; }

ULONGLONG MillisecondsSince(ULONGLONG start) { return GetTickCount64() - start; }

// The child's way of writing text it cannot pass through the ANSI code page.
std::string Escaped(const std::string& utf8) {
  std::string out;
  for (const wchar_t c : Widen(utf8)) {
    if (c >= 0x20 && c < 0x7F && c != L'\\') {
      out.push_back(static_cast<char>(c));
    } else {
      char code[8];
      std::snprintf(code, sizeof code, "\\u%04X", static_cast<unsigned>(c));
      out += code;
    }
  }
  return out;
}

std::string Hex(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

std::string Folder(const std::string& path) { return path.substr(0, path.find_last_of('\\') + 1); }

std::string ChildPath() {
  std::wstring self(32768, L'\0');
  self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
  return Folder(Narrow(self)) + "velmora_wintestchild.exe";
}

// Appends the child's script `steps`, each word one argument.
void AddSteps(Command& command, std::string_view steps) {
  std::size_t start = 0;
  while (start < steps.size()) {
    const std::size_t end = std::min(steps.find(' ', start), steps.size());
    if (end > start) command.Add(std::string(steps.substr(start, end - start)));
    start = end + 1;
  }
}

// The test child running the script `steps`.
Command Child(std::string_view steps) {
  Command command{ChildPath(), {}};
  AddSteps(command, steps);
  return command;
}

std::string Pattern(std::size_t count) {
  std::string bytes(count, '\0');
  for (std::size_t k = 0; k < count; ++k) bytes[k] = static_cast<char>('A' + k % 26);
  return bytes;
}

// A scratch folder of this run, inside the Wine prefix's temporary folder.
const std::string& ScratchFolder() {
  static const std::string folder = [] {
    std::wstring temp(MAX_PATH + 1, L'\0');
    temp.resize(GetTempPathW(static_cast<DWORD>(temp.size()), temp.data()));
    const std::wstring path = temp + L"velmora-wine-tests-" + std::to_wstring(GetCurrentProcessId()) + L"\\";
    CreateDirectoryW(path.c_str(), nullptr);
    return Narrow(path);
  }();
  return folder;
}

std::string NewScratchFile(const std::string& stem) {
  static int counter = 0;
  return ScratchFolder() + stem + "-" + std::to_string(++counter) + ".txt";
}

// What the file holds once it appears, or "(no file)" after `limitMs`.
std::string WaitForFile(const std::string& path, DWORD limitMs) {
  const ULONGLONG deadline = GetTickCount64() + limitMs;
  for (;;) {
    HANDLE file = CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      std::string text(4096, '\0');
      DWORD got = 0;
      ReadFile(file, text.data(), static_cast<DWORD>(text.size()), &got, nullptr);
      CloseHandle(file);
      text.resize(got);
      return text;
    }
    if (GetTickCount64() >= deadline) return "(no file)";
    Sleep(20);
  }
}

// The child running `steps` after a watcher that records its exit code in `exitFile` is in place.
Command WatchedChild(const std::string& exitFile, std::string_view steps) {
  Command command{ChildPath(), {}};
  command.Add("watch-me").AddPath(exitFile);
  AddSteps(command, steps);
  return command;
}

// An inheritable pipe that this process holds throughout: no child may ever receive it.
struct Decoy {
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  Decoy() {
    SECURITY_ATTRIBUTES security{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    CreatePipe(&read, &write, &security, 0);
  }
};
const Decoy& TheDecoy() {
  static const Decoy decoy;
  return decoy;
}

// Whole answers, for the answer tests of ReadMode::UntilAnswer.
bool EndsWithEndLine(std::string_view text) { return text.ends_with("end\n"); }
bool EndsWithParentLine(std::string_view text) { return text.ends_with("parent\n"); }

int g_pumpCalls = 0;
int g_timerMessages = 0;
void CountingPump() {
  ++g_pumpCalls;
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_TIMER) ++g_timerMessages;
    DispatchMessageW(&message);
  }
}

// While it lives, CountingPump is the runner's pump and a thread timer posts a message every
// 20 ms, so that the pump has something to handle while the tool is silent.
class PumpedMessages {
 public:
  explicit PumpedMessages(velmora::process::MessagePump pump = &CountingPump)
      : timer_(SetTimer(nullptr, 0, 20, nullptr)) {
    g_pumpCalls = 0;
    g_timerMessages = 0;
    velmora::process::SetMessagePump(pump);
  }
  ~PumpedMessages() {
    velmora::process::SetMessagePump(nullptr);
    KillTimer(nullptr, timer_);
    CountingPump();  // drop what the timer left behind
  }
  PumpedMessages(const PumpedMessages&) = delete;
  PumpedMessages& operator=(const PumpedMessages&) = delete;

 private:
  UINT_PTR timer_;
};

struct CaptureCase {
  const char* name;
  Command command;
  std::string output;
  CaptureEnd end;
  int exitCode;
};

void CheckCaptures(const std::vector<CaptureCase>& cases, ReadMode mode, AnswerTest answerComplete = nullptr) {
  for (const CaptureCase& c : cases) {
    const Row row(std::string(c.name) + ", " + Name(mode));
    const Captured got = Capture(c.command, kGenerousTimeoutMs, mode, answerComplete);
    WT_CHECK_EQ(got.output, c.output);
    WT_CHECK_EQ(got.end, c.end);
    WT_CHECK_EQ(got.exitCode, c.exitCode);
    WT_CHECK_EQ(RunCaptured(c.command, kGenerousTimeoutMs, mode, answerComplete), c.output);
  }
}

WT_TEST(ReadToEndCollectsEverythingTheCommandWrites) {
  CheckCaptures(
      {
          {"nothing", Child("exit 0"), "", CaptureEnd::Finished, 0},
          {"exit code kept", Child("hex 78 exit 7"), "x", CaptureEnd::Finished, 7},
          {"one byte", Child("write 1"), "A", CaptureEnd::Finished, 0},
          {"one short of a buffer", Child("write 1023"), Pattern(1023), CaptureEnd::Finished, 0},
          {"exactly a buffer", Child("write 1024"), Pattern(1024), CaptureEnd::Finished, 0},
          {"one over a buffer", Child("write 1025"), Pattern(1025), CaptureEnd::Finished, 0},
          {"far beyond the pipe's buffer", Child("write 300000"), Pattern(300000), CaptureEnd::Finished, 0},
          {"standard error shares the pipe", Child("hex 6f75740a errhex 6572720a hex 21"), "out\nerr\n!",
           CaptureEnd::Finished, 0},
          {"output across a pause", Child("hex 61 sleep 300 hex 62"), "ab", CaptureEnd::Finished, 0},
          {"a zero byte ends its chunk", Child("hex 6162630064656667"), "abc", CaptureEnd::Finished, 0},
          {"a leading zero byte drops its chunk", Child("hex 00787978"), "", CaptureEnd::Finished, 0},
          {"CRLF kept", Child("hex 610d0a620d0a"), "a\r\nb\r\n", CaptureEnd::Finished, 0},
          // The reading ends only when the last holder of the write end lets go of it.
          {"a grandchild holding the pipe is waited for",
           Child("hex 706172656e740a spawn").Add("sleep 1500 hex 6c617465"), "parent\nlate", CaptureEnd::Finished,
           0},
          // The time-out bounds the wait that follows the reading, not the reading.
          {"a slow command that writes until its end", Child("hex 61 sleep 1500 hex 62"), "ab",
           CaptureEnd::Finished, 0},
      },
      ReadMode::ToEnd);

  const Row row("slow command, short time-out");
  const Captured slow = Capture(Child("hex 61 sleep 1500 hex 62"), 1000, ReadMode::ToEnd);
  WT_CHECK_EQ(slow.output, "ab");
  WT_CHECK_EQ(slow.end, CaptureEnd::Finished);
}

// Without an answer test (or with one that never holds) the reading ends with the pipe, however
// late the output comes: there is no fixed pause and no single read.
WT_TEST(UntilAnswerReadsToThePipesEndWhenNoAnswerIsWhole) {
  const std::vector<CaptureCase> cases = {
      {"nothing", Child("exit 0"), "", CaptureEnd::Finished, 0},
      {"short output, exit code kept", Child("hex 6f6b exit 3"), "ok", CaptureEnd::Finished, 3},
      {"more than one buffer", Child("write 5000"), Pattern(5000), CaptureEnd::Finished, 0},
      {"a zero byte ends its chunk", Child("hex 61006200"), "a", CaptureEnd::Finished, 0},
      {"chunks across pauses", Child("hex 61 sleep 300 hex 62 sleep 300 hex 63"), "abc", CaptureEnd::Finished, 0},
      // Later than the one-second pause of the old single read.
      {"first output after 1.5 s", Child("sleep 1500 hex 6c617465"), "late", CaptureEnd::Finished, 0},
      {"a silent command that ends", Child("sleep 1300"), "", CaptureEnd::Finished, 0},
  };
  CheckCaptures(cases, ReadMode::UntilAnswer);
  CheckCaptures(cases, ReadMode::UntilAnswer, &EndsWithEndLine);
}

WT_TEST(UntilAnswerReturnsOnceTheAnswerIsWhole) {
  // Whoever keeps the pipe open after the answer, the call does not wait for it: a grandchild (as
  // adb's server may), or the tool itself, which is then ended with its answer kept.
  const std::string exitFile = NewScratchFile("exit");
  struct Case {
    const char* name;
    Command command;
    AnswerTest whole;
    std::string answer;
    int exitCode;
  };
  const std::vector<Case> cases = {
      {"a grandchild holds the pipe", Child("hex 706172656e740a spawn").Add("sleep 10000"), &EndsWithParentLine,
       "parent\n", 0},
      {"the tool holds the pipe", WatchedChild(exitFile, "hex 4c6973740a sleep 200 hex 656e640a sleep 20000"),
       &EndsWithEndLine, "List\nend\n", -1},
  };
  for (const Case& c : cases) {
    const Row row(c.name);
    const ULONGLONG start = GetTickCount64();
    const Captured got = Capture(c.command, 10000, ReadMode::UntilAnswer, c.whole);
    const ULONGLONG elapsed = MillisecondsSince(start);
    WT_CHECK_EQ(got.end, CaptureEnd::Finished);
    WT_CHECK_EQ(got.output, c.answer);
    WT_CHECK_EQ(got.exitCode, c.exitCode);
    WT_CHECK(elapsed < 4000);
  }
  WT_CHECK_EQ(WaitForFile(exitFile, 30000), "1223");
}

WT_TEST(UntilAnswerCollectsEveryChunkUpToTheWholeAnswer) {
  const PumpedMessages pumped;
  const Captured got = Capture(Child("hex " + Hex("List of") + " sleep 200 hex " + Hex(" devices\r\nA\tdevice\r\n") +
                                     " sleep 200 hex " + Hex("end\n")),
                               kGenerousTimeoutMs, ReadMode::UntilAnswer, &EndsWithEndLine);
  WT_CHECK_EQ(got.end, CaptureEnd::Finished);
  WT_CHECK_EQ(got.output, "List of devices\r\nA\tdevice\r\nend\n");
  WT_CHECK(g_pumpCalls >= 3);  // the window is served while it waits
}

WT_TEST(UntilAnswerOfASilentCommandEndsAtTheTimeOut) {
  // Silent with its output open, or an answer that never becomes whole: ended at the time-out,
  // with nothing kept, while the window is served.
  const std::vector<std::pair<const char*, Command>> cases = {
      {"silent", Child("sleep 20000")},
      {"answer never whole", Child("hex " + Hex("List of devices attached\r\n") + " sleep 20000")},
  };
  for (const auto& [name, command] : cases) {
    const Row row(name);
    const PumpedMessages pumped;
    const ULONGLONG start = GetTickCount64();
    const Captured got = Capture(command, 800, ReadMode::UntilAnswer, &EndsWithEndLine);
    const ULONGLONG elapsed = MillisecondsSince(start);
    WT_CHECK_EQ(got.end, CaptureEnd::TimedOut);
    WT_CHECK_EQ(got.output, "");
    WT_CHECK_EQ(got.exitCode, -1);
    WT_CHECK(elapsed >= 750);
    WT_CHECK(elapsed < 5000);
    WT_CHECK(g_timerMessages >= 10);
  }
}

WT_TEST(UntilAnswerKeepsABoundedAnswer) {
  const Captured got = Capture(Child("write 3000000"), kGenerousTimeoutMs, ReadMode::UntilAnswer);
  WT_CHECK_EQ(got.end, CaptureEnd::Finished);  // read to its end, so the writer could finish
  WT_CHECK(got.output.size() >= velmora::process::kAnswerLimit);
  WT_CHECK(got.output.size() <= velmora::process::kAnswerLimit + 1024);
  WT_CHECK(got.output == Pattern(got.output.size()));
}

WT_TEST(NegativeTimeOutCountsAsZero) {
  const ULONGLONG start = GetTickCount64();
  const Captured got = Capture(Child("sleep 20000"), -1, ReadMode::UntilAnswer);
  WT_CHECK_EQ(got.end, CaptureEnd::TimedOut);
  WT_CHECK(MillisecondsSince(start) < 3000);
}

int g_boundAfterPumpCalls = 0;
void BoundingPump() {
  CountingPump();
  if (g_pumpCalls == g_boundAfterPumpCalls) velmora::process::SetReadingBounded(true);
}

WT_TEST(BoundedReadToEndEndsASilentToolAtItsTimeOut) {
  {
    // The bound comes while the call is already waiting (as when the window closes then).
    const Row row("bounded while waiting");
    g_boundAfterPumpCalls = 20;
    const PumpedMessages pumped(&BoundingPump);
    const ULONGLONG start = GetTickCount64();
    const Captured got = Capture(Child("hex " + Hex("partial") + " sleep 20000"), 1000, ReadMode::ToEnd);
    velmora::process::SetReadingBounded(false);
    WT_CHECK_EQ(got.end, CaptureEnd::TimedOut);
    WT_CHECK_EQ(got.output, "");
    WT_CHECK(MillisecondsSince(start) < 6000);
  }
  {
    // A tool that ends normally is read whole as before.
    const Row row("bounded before the call");
    velmora::process::SetReadingBounded(true);
    WT_CHECK_EQ(RunCaptured(Child("hex 61 sleep 300 hex 62"), 5000, ReadMode::ToEnd), "ab");
    velmora::process::SetReadingBounded(false);
  }
}

WT_TEST(CommandsThatCannotStartGiveNothing) {
  Command zeroByte{ChildPath(), {}};
  zeroByte.Add("hex").Add(std::string("61\0x", 4));
  const std::vector<std::pair<const char*, Command>> cases = {
      {"no program", Command{"", {}}},
      {"no program, arguments", Command{"", {{"devices", false}}}},
      {"no such program", Command{"Z:\\velmora\\no\\such\\tool.exe", {{"devices", false}}}},
      {"no such program, a folder with spaces", Command{"C:\\no such folder\\adb.exe", {{"devices", false}}}},
      {"only spaces", Command{"   ", {}}},
      {"a folder", Command{ScratchFolder(), {}}},
      {"embedded zero byte", zeroByte},
  };
  for (const auto& [name, command] : cases) {
    for (const ReadMode mode : {ReadMode::ToEnd, ReadMode::UntilAnswer}) {
      const Row row(std::string(name) + ", " + Name(mode));
      const Captured got = Capture(command, kGenerousTimeoutMs, mode);
      WT_CHECK_EQ(got.output, "");
      WT_CHECK_EQ(got.end, CaptureEnd::NotStarted);
      WT_CHECK_EQ(got.exitCode, -1);
    }
  }
}

WT_TEST(CommandsPastTheTimeOutAreEndedWithCode1223) {
  struct Case {
    const char* name;
    std::string stepsAfterWatch;
    int timeoutMs;
    ReadMode mode;
  };
  const std::vector<Case> cases = {
      {"read to end: output closed, still running", "hex 6f70656e close sleep 20000", 500, ReadMode::ToEnd},
      {"until answer: silent past the time-out", "sleep 20000", 1500, ReadMode::UntilAnswer},
      {"until answer: wrote, then runs past the time-out", "hex 6869 sleep 20000", 1500, ReadMode::UntilAnswer},
  };
  for (const Case& c : cases) {
    const Row row(c.name);
    const std::string exitFile = NewScratchFile("exit");
    const Captured got = Capture(WatchedChild(exitFile, c.stepsAfterWatch), c.timeoutMs, c.mode, &EndsWithEndLine);
    WT_CHECK_EQ(got.output, "");
    WT_CHECK_EQ(got.end, CaptureEnd::TimedOut);
    WT_CHECK_EQ(got.exitCode, -1);
    WT_CHECK_EQ(WaitForFile(exitFile, 30000), "1223");
  }
}

WT_TEST(CommandLineReachesTheChildUnchanged) {
  const std::vector<std::string> args = {
      "plain",
      "two words",
      "",
      "tab\there",
      "quote\"inside",
      "\"",
      "back\\slash",
      "trailing\\",
      "trailing two\\\\",
      "\\\\server\\share\\",
      "C:\\Program Files\\Android\\sdk\\",
      "$HOME;`id`&|<>^%PATH%!",
      "new\nline",
      "caf\xC3\xA9",
      "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E",  // Japanese, beyond the ANSI code page
      "\xF0\x9F\x98\x80",                      // outside the BMP: a surrogate pair
  };
  std::string expected;
  for (const std::string& arg : args) expected += Escaped(arg) + "\n";
  // Paths are always quoted in the command's text form, other arguments only where they need it.
  for (const bool asPaths : {false, true}) {
    const Row row(asPaths ? "as paths" : "as words");
    Command command = Child("argv");
    for (const std::string& arg : args) asPaths ? command.AddPath(arg) : command.Add(arg);
    WT_CHECK_EQ(RunCaptured(command, kGenerousTimeoutMs, ReadMode::ToEnd), expected);
  }
}

WT_TEST(OutputIsDecodedFromTheAnsiCodePage) {
  if (GetACP() != 1252) {
    velmora::winetest::Fail(__FILE__, __LINE__, "the ANSI code page is " + std::to_string(GetACP()) +
                                                    ", these cases expect 1252 (the harness's locale)");
    return;
  }
  for (const ReadMode mode : {ReadMode::ToEnd, ReadMode::UntilAnswer}) {
    CheckCaptures(
        {
            {"Latin-1 letter", Child("hex 636166e9"), "caf\xC3\xA9", CaptureEnd::Finished, 0},
            {"where 1252 differs from Latin-1", Child("hex 80"), "\xE2\x82\xAC", CaptureEnd::Finished, 0},
            {"UTF-8 bytes read as 1252", Child("hex c3a9"), "\xC3\x83\xC2\xA9", CaptureEnd::Finished, 0},
        },
        mode);
  }
}

// Run by the harness a second time under a Japanese locale, where the ANSI code page is 932.
WT_TEST(DoubleByteCharacterAcrossTwoReadsStaysWhole) {
  if (GetACP() != 932) {
    velmora::winetest::Note("not checked: the ANSI code page is " + std::to_string(GetACP()) + ", not 932");
    return;
  }
  // One write of 1025 bytes is read as 1024 and 1: the lead byte of "あ" ends the first chunk.
  const Command command = Child("hex " + Hex(std::string(1023, 'A')) + "82a0");
  for (const ReadMode mode : {ReadMode::ToEnd, ReadMode::UntilAnswer}) {
    const Row row(Name(mode));
    WT_CHECK_EQ(RunCaptured(command, kGenerousTimeoutMs, mode), std::string(1023, 'A') + "\xE3\x81\x82");
  }
}

WT_TEST(ChildInheritsOnlyThePipeAndItsStandardInput) {
  const auto decoy = reinterpret_cast<ULONG_PTR>(TheDecoy().write);
  for (const ReadMode mode : {ReadMode::ToEnd, ReadMode::UntilAnswer}) {
    const Row row(Name(mode));
    WT_CHECK_EQ(RunCaptured(Child("probe " + std::to_string(decoy)), kGenerousTimeoutMs, mode), "absent strays=0");
  }
}

WT_TEST(ChildReadsThisProgramsStandardInput) {
  // A pipe of our own as standard input for the call, so that the child's reading proves whose
  // input it got.
  SECURITY_ATTRIBUTES security{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  WT_CHECK(CreatePipe(&read, &write, &security, 0));
  DWORD written = 0;
  WriteFile(write, "from the parent", 15, &written, nullptr);
  CloseHandle(write);
  HANDLE previous = GetStdHandle(STD_INPUT_HANDLE);
  SetStdHandle(STD_INPUT_HANDLE, read);
  const std::string got = RunCaptured(Child("stdin"), kGenerousTimeoutMs, ReadMode::ToEnd);
  SetStdHandle(STD_INPUT_HANDLE, previous);
  CloseHandle(read);
  WT_CHECK_EQ(got, "stdin=3:from the parent");
}

WT_TEST(ProgramInAFolderWithSpacesAndNonAsciiLetters) {
  const std::string folder = ScratchFolder() + "Velmora t\xC3\xABst \xE2\x98\x83\\";
  const std::string copy = folder + "tool.exe";
  CreateDirectoryW(Widen(folder).c_str(), nullptr);
  WT_CHECK(CopyFileW(Widen(ChildPath()).c_str(), Widen(copy).c_str(), FALSE));
  WT_CHECK_EQ(RunCaptured(Command{copy, {{"hex", false}, {"6f6b", false}}}, kGenerousTimeoutMs, ReadMode::ToEnd),
              "ok");

  const std::string record = NewScratchFile("record");
  Command command{copy, {}};
  command.Add("record").AddPath(record);
  WT_CHECK(velmora::process::StartProgram(command, true, 1));
  WT_CHECK_EQ(WaitForFile(record, 0), Escaped("\"" + copy + "\" record \"" + record + "\"") + "\nshow=1\nstrays=0\n");
}

WT_TEST(NoHandleOutlivesACall) {
  // GetProcessHandleCount is a stub under Wine: probe the handle numbers instead.
  const auto count = [] {
    int open = 0;
    for (ULONG_PTR value = 4; value < 65536; value += 4) {
      DWORD flags = 0;
      if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++open;
    }
    return open;
  };
  struct Run {
    Command command;
    ReadMode mode;
    AnswerTest whole;
  };
  const std::vector<Run> runs = {
      {Child("write 3000"), ReadMode::ToEnd, nullptr},
      {Child("write 3000"), ReadMode::UntilAnswer, nullptr},
      {Child("hex 61 close sleep 20000"), ReadMode::ToEnd, nullptr},                 // ended at the time-out
      {Child("sleep 20000"), ReadMode::UntilAnswer, nullptr},                        // ended at the time-out
      {Child("hex 656e640a sleep 20000"), ReadMode::UntilAnswer, &EndsWithEndLine},  // ended after its answer
      {Command{"Z:\\velmora\\no\\such\\tool.exe", {}}, ReadMode::ToEnd, nullptr},
      // The read that a grandchild keeps going after the answer is cancelled, its pipe closed.
      {Child("hex 706172656e740a spawn").Add("sleep 10000"), ReadMode::UntilAnswer, &EndsWithParentLine},
  };
  for (const Run& run : runs) Capture(run.command, 300, run.mode, run.whole);  // warm-up
  const int before = count();
  WT_CHECK(before > 0);
  for (const Run& run : runs) Capture(run.command, 300, run.mode, run.whole);
  WT_CHECK_EQ(count(), before);
}

WT_TEST(MessagesAreProcessedWhileTheToolIsSilent) {
  for (const ReadMode mode : {ReadMode::ToEnd, ReadMode::UntilAnswer}) {
    const Row row(Name(mode));
    const PumpedMessages pumped;
    // Silent for most of its run: messages must be handled while no read completes.
    WT_CHECK_EQ(RunCaptured(Child("sleep 1200 hex 6f6b"), kGenerousTimeoutMs, mode), "ok");
    WT_CHECK(g_pumpCalls >= 2);
    WT_CHECK(g_timerMessages >= 2);
  }
}

WT_TEST(StartProgramRunsTheProgramWithItsArgumentsAndShowState) {
  const std::string child = ChildPath();
  {
    const Row row("waits for the end");
    const std::string record = NewScratchFile("record");
    Command command{child, {}};
    command.Add("record").AddPath(record);
    WT_CHECK(velmora::process::StartProgram(command, true, 7));
    // Already there: the call waited for the program's end.
    WT_CHECK_EQ(WaitForFile(record, 0),
                Escaped("\"" + child + "\" record \"" + record + "\"") + "\nshow=7\nstrays=0\n");
  }
  {
    const Row row("does not wait");
    const std::string record = NewScratchFile("record");
    Command command = Child("sleep 300 record");
    command.AddPath(record);
    WT_CHECK(velmora::process::StartProgram(command, false, velmora::process::kShowNormal));
    WT_CHECK_EQ(WaitForFile(record, 30000),
                Escaped("\"" + child + "\" sleep 300 record \"" + record + "\"") + "\nshow=1\nstrays=0\n");
  }
  {
    const Row row("no arguments");
    WT_CHECK(velmora::process::StartProgram(Command{child, {}}, true, velmora::process::kShowNormal));
  }
  const std::vector<std::string> missing = {"", "Z:\\velmora\\no\\such\\avd manager.exe", ScratchFolder()};
  for (const std::string& path : missing) {
    const Row row("cannot start: " + path);
    WT_CHECK(!velmora::process::StartProgram(Command{path, {}}, true, velmora::process::kShowNormal));
  }
}

}  // namespace

int main(int argc, char** argv) {
  TheDecoy();
  return velmora::winetest::RunAll(argc > 1 ? argv[1] : nullptr);
}
