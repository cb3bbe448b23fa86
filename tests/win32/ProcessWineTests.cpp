// The Win32 child-process runner against real Windows children (velmora_wintestchild.exe, a
// scripted stand-in for a tool), run under Wine.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "WineTest.h"
#include "process/CommandLine.h"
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

using velmora::process::Capture;
using velmora::process::CaptureEnd;
using velmora::process::Captured;
using velmora::process::QuoteArgument;
using velmora::winetest::Narrow;
using velmora::winetest::Row;
using velmora::winetest::Widen;

// Long enough never to cut short a command that is meant to finish, even on a loaded machine.
constexpr int kGenerousTimeoutMs = 30000;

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

std::string Folder(const std::string& path) { return path.substr(0, path.find_last_of('\\') + 1); }

std::string ChildPath() {
  std::wstring self(32768, L'\0');
  self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
  return Folder(Narrow(self)) + "velmora_wintestchild.exe";
}

std::string Child(const std::string& steps) { return QuoteArgument(ChildPath()) + " " + steps; }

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

struct CaptureCase {
  const char* name;
  std::string steps;
  std::string output;
  CaptureEnd end;
  int exitCode;
};

void CheckCaptures(const std::vector<CaptureCase>& cases, bool singleRead) {
  for (const CaptureCase& c : cases) {
    const Row row(c.name);
    const Captured got = Capture(Child(c.steps), kGenerousTimeoutMs, singleRead);
    WT_CHECK_EQ(got.output, c.output);
    WT_CHECK_EQ(got.end, c.end);
    WT_CHECK_EQ(got.exitCode, c.exitCode);
    WT_CHECK_EQ(velmora::process::RunCaptured(Child(c.steps), kGenerousTimeoutMs, singleRead), c.output);
  }
}

WT_TEST(ReadToEndCollectsEverythingTheCommandWrites) {
  CheckCaptures(
      {
          {"nothing", "exit 0", "", CaptureEnd::Finished, 0},
          {"exit code kept", "hex 78 exit 7", "x", CaptureEnd::Finished, 7},
          {"one byte", "write 1", "A", CaptureEnd::Finished, 0},
          {"one short of a buffer", "write 1023", Pattern(1023), CaptureEnd::Finished, 0},
          {"exactly a buffer", "write 1024", Pattern(1024), CaptureEnd::Finished, 0},
          {"one over a buffer", "write 1025", Pattern(1025), CaptureEnd::Finished, 0},
          {"far beyond the pipe's buffer", "write 300000", Pattern(300000), CaptureEnd::Finished, 0},
          {"standard error shares the pipe", "hex 6f75740a errhex 6572720a hex 21", "out\nerr\n!",
           CaptureEnd::Finished, 0},
          {"output across a pause", "hex 61 sleep 300 hex 62", "ab", CaptureEnd::Finished, 0},
          {"a zero byte ends its chunk", "hex 6162630064656667", "abc", CaptureEnd::Finished, 0},
          {"a leading zero byte drops its chunk", "hex 00787978", "", CaptureEnd::Finished, 0},
          {"CRLF kept", "hex 610d0a620d0a", "a\r\nb\r\n", CaptureEnd::Finished, 0},
          // The reading ends only when the last holder of the write end lets go of it.
          {"a grandchild holding the pipe is waited for",
           "hex 706172656e740a spawn \"sleep 1500 hex 6c617465\"", "parent\nlate", CaptureEnd::Finished, 0},
          // The time-out bounds the wait that follows the reading, not the reading.
          {"a slow command that writes until its end", "hex 61 sleep 1500 hex 62", "ab", CaptureEnd::Finished, 0},
      },
      false);

  const Row row("slow command, short time-out");
  const Captured slow = Capture(Child("hex 61 sleep 1500 hex 62"), 1000, false);
  WT_CHECK_EQ(slow.output, "ab");
  WT_CHECK_EQ(slow.end, CaptureEnd::Finished);
}

WT_TEST(SingleReadTakesOneBufferAtMost) {
  CheckCaptures(
      {
          {"nothing", "exit 0", "", CaptureEnd::Finished, 0},
          {"short output", "hex 6f6b exit 3", "ok", CaptureEnd::Finished, 3},
          {"at most one buffer", "write 5000", Pattern(1024), CaptureEnd::Finished, 0},
          {"a zero byte ends the chunk", "hex 61006200", "a", CaptureEnd::Finished, 0},
          {"first output after the pause is waited for", "sleep 1500 hex 6c617465", "late", CaptureEnd::Finished,
           0},
          // The pipe's end ends the wait for the first output, however long the time-out.
          {"silent command that ends after the pause", "sleep 1300", "", CaptureEnd::Finished, 0},
      },
      true);
}

WT_TEST(CommandsThatCannotStartGiveNothing) {
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"empty command line", ""},
      {"no such program", "Z:\\velmora\\no\\such\\tool.exe devices"},
      {"no such program, quoted with spaces", "\"C:\\no such folder\\adb.exe\" devices"},
      {"only spaces", "   "},
      {"embedded zero byte", Child("hex 61") + std::string(1, '\0') + "x"},
  };
  for (const auto& [name, commandLine] : cases) {
    for (const bool singleRead : {false, true}) {
      const Row row(std::string(name) + (singleRead ? ", single read" : ", read to end"));
      const Captured got = Capture(commandLine, kGenerousTimeoutMs, singleRead);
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
    bool singleRead;
  };
  const std::vector<Case> cases = {
      {"read to end: output closed, still running", "hex 6f70656e close sleep 20000", 500, false},
      {"single read: silent past the time-out", "sleep 20000", 1500, true},
      {"single read: wrote, then runs past the time-out", "hex 6869 sleep 20000", 1500, true},
  };
  for (const Case& c : cases) {
    const Row row(c.name);
    const std::string exitFile = NewScratchFile("exit");
    const Captured got = Capture(Child("watch-me " + QuoteArgument(exitFile) + " " + c.stepsAfterWatch),
                                 c.timeoutMs, c.singleRead);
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
  std::vector<std::string> commandLine = {ChildPath(), "argv"};
  std::string expected;
  for (const std::string& arg : args) {
    commandLine.push_back(arg);
    expected += Escaped(arg) + "\n";
  }
  WT_CHECK_EQ(velmora::process::RunCaptured(velmora::process::JoinCommandLine(commandLine), kGenerousTimeoutMs,
                                            false),
              expected);
}

WT_TEST(OutputIsDecodedFromTheAnsiCodePage) {
  if (GetACP() != 1252) {
    velmora::winetest::Fail(__FILE__, __LINE__, "the ANSI code page is " + std::to_string(GetACP()) +
                                                    ", these cases expect 1252 (the harness's locale)");
    return;
  }
  CheckCaptures(
      {
          {"Latin-1 letter", "hex 636166e9", "caf\xC3\xA9", CaptureEnd::Finished, 0},
          {"where 1252 differs from Latin-1", "hex 80", "\xE2\x82\xAC", CaptureEnd::Finished, 0},
          {"UTF-8 bytes read as 1252", "hex c3a9", "\xC3\x83\xC2\xA9", CaptureEnd::Finished, 0},
      },
      false);
}

// Run by the harness a second time under a Japanese locale, where the ANSI code page is 932.
WT_TEST(DoubleByteCharacterAcrossTwoReadsStaysWhole) {
  if (GetACP() != 932) {
    velmora::winetest::Note("not checked: the ANSI code page is " + std::to_string(GetACP()) + ", not 932");
    return;
  }
  // One write of 1025 bytes is read as 1024 and 1: the lead byte of "あ" ends the first chunk.
  std::string hex;
  for (int k = 0; k < 1023; ++k) hex += "41";
  WT_CHECK_EQ(velmora::process::RunCaptured(Child("hex " + hex + "82a0"), kGenerousTimeoutMs, false),
              std::string(1023, 'A') + "\xE3\x81\x82");
}

WT_TEST(ChildInheritsOnlyThePipeAndItsStandardInput) {
  const auto decoy = reinterpret_cast<ULONG_PTR>(TheDecoy().write);
  for (const bool singleRead : {false, true}) {
    const Row row(singleRead ? "single read" : "read to end");
    WT_CHECK_EQ(velmora::process::RunCaptured(Child("probe " + std::to_string(decoy)), kGenerousTimeoutMs,
                                              singleRead),
                "absent strays=0");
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
  const std::string got = velmora::process::RunCaptured(Child("stdin"), kGenerousTimeoutMs, false);
  SetStdHandle(STD_INPUT_HANDLE, previous);
  CloseHandle(read);
  WT_CHECK_EQ(got, "stdin=3:from the parent");
}

WT_TEST(ProgramInAFolderWithSpacesAndNonAsciiLetters) {
  const std::string folder = ScratchFolder() + "Velmora t\xC3\xABst \xE2\x98\x83\\";
  const std::string copy = folder + "tool.exe";
  CreateDirectoryW(Widen(folder).c_str(), nullptr);
  WT_CHECK(CopyFileW(Widen(ChildPath()).c_str(), Widen(copy).c_str(), FALSE));
  WT_CHECK_EQ(velmora::process::RunCaptured(QuoteArgument(copy) + " hex 6f6b", kGenerousTimeoutMs, false), "ok");

  const std::string record = NewScratchFile("record");
  WT_CHECK(velmora::process::StartProgram(copy, true, " record " + QuoteArgument(record), 1));
  WT_CHECK_EQ(WaitForFile(record, 0), Escaped("\"" + copy + "\" record " + QuoteArgument(record)) +
                                          "\nshow=1\nstrays=0\n");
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
  const std::vector<std::pair<std::string, bool>> runs = {
      {Child("write 3000"), false},
      {Child("write 3000"), true},
      {Child("hex 61 close sleep 20000"), false},  // ended at the time-out
      {Child("sleep 20000"), true},                 // ended at the time-out of the read
      {"Z:\\velmora\\no\\such\\tool.exe", false},
  };
  for (const auto& [commandLine, singleRead] : runs) Capture(commandLine, 300, singleRead);  // warm-up
  const int before = count();
  WT_CHECK(before > 0);
  for (const auto& [commandLine, singleRead] : runs) Capture(commandLine, 300, singleRead);
  WT_CHECK_EQ(count(), before);
}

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

WT_TEST(MessagesAreProcessedWhileReadingToEnd) {
  const UINT_PTR timer = SetTimer(nullptr, 0, 20, nullptr);
  velmora::process::SetMessagePump(CountingPump);
  struct Case {
    const char* name;
    bool singleRead;
    std::string output;
  };
  for (const Case& c : {Case{"read to end", false, "ok"}, Case{"single read", true, "ok"}}) {
    const Row row(c.name);
    g_pumpCalls = 0;
    g_timerMessages = 0;
    // Silent for most of its run: messages must be handled while no read completes.
    WT_CHECK_EQ(velmora::process::RunCaptured(Child("sleep 1200 hex 6f6b"), kGenerousTimeoutMs, c.singleRead),
                c.output);
    if (c.singleRead) {
      WT_CHECK_EQ(g_pumpCalls, 0);
    } else {
      WT_CHECK(g_pumpCalls >= 2);
      WT_CHECK(g_timerMessages >= 2);
    }
  }
  velmora::process::SetMessagePump(nullptr);
  KillTimer(nullptr, timer);
  CountingPump();  // drop what the timer left behind
}

WT_TEST(StartProgramRunsTheProgramWithItsArgumentsAndShowState) {
  const std::string child = ChildPath();
  {
    const Row row("waits for the end");
    const std::string record = NewScratchFile("record");
    WT_CHECK(velmora::process::StartProgram(child, true, " record " + QuoteArgument(record), 7));
    // Already there: the call waited for the program's end.
    WT_CHECK_EQ(WaitForFile(record, 0),
                Escaped("\"" + child + "\" record " + QuoteArgument(record)) + "\nshow=7\nstrays=0\n");
  }
  {
    const Row row("does not wait");
    const std::string record = NewScratchFile("record");
    WT_CHECK(velmora::process::StartProgram(child, false, " sleep 300 record " + QuoteArgument(record),
                                            velmora::process::kShowNormal));
    WT_CHECK_EQ(WaitForFile(record, 30000),
                Escaped("\"" + child + "\" sleep 300 record " + QuoteArgument(record)) + "\nshow=1\nstrays=0\n");
  }
  {
    const Row row("no extra arguments");
    WT_CHECK(velmora::process::StartProgram(child, true, "", velmora::process::kShowNormal));
  }
  const std::vector<std::string> missing = {"", "Z:\\velmora\\no\\such\\avd manager.exe", ScratchFolder()};
  for (const std::string& path : missing) {
    const Row row("cannot start: " + path);
    WT_CHECK(!velmora::process::StartProgram(path, true, "", velmora::process::kShowNormal));
  }
}

}  // namespace

int main(int argc, char** argv) {
  TheDecoy();
  return velmora::winetest::RunAll(argc > 1 ? argv[1] : nullptr);
}
