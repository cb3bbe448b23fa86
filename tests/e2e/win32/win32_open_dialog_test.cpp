// velmora.exe started without an argument, under Wine, in a scratch SDK of stand-in tools: the
// system's Open dialog comes up, titled and filtered for APKs; a path typed into it reaches the
// tools whole, spaces and letters outside every ANSI code page included, and a bare name is found
// in the Downloads folder it opens in; Cancel ends the program with no box. An empty argument
// gets the "not found" box, not the dialog. This program plays the user.

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/RowName.h"
#include "tests/support/win32/ScratchSdk.h"

#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

namespace {

using namespace velmora::wholeprogram;

[[maybe_unused]] const bool kProgramNamed = RequireEnvironment(L"VELMORA_EXE");
[[maybe_unused]] const bool kChildNamed = RequireEnvironment(L"VELMORA_TESTCHILD");

const std::wstring kTitle = L"Choose an APK to install";

// The command line of velmora.exe of the scratch SDK with no argument at all, its tools answering
// from the SDK's stand-ins.
std::string WithoutArgument(const Sdk& sdk) {
  sdk.ServeStandIns();
  return "\"" + sdk.Exe() + "\"";
}

struct Controls {
  std::vector<HWND> edits;
  std::vector<HWND> combos;
};

BOOL CALLBACK Collect(HWND hwnd, LPARAM lParam) {
  auto* found = reinterpret_cast<Controls*>(lParam);
  wchar_t name[64] = {};
  GetClassNameW(hwnd, name, 64);
  if (!IsWindowVisible(hwnd)) return TRUE;
  if (lstrcmpiW(name, L"Edit") == 0) found->edits.push_back(hwnd);
  if (lstrcmpiW(name, L"ComboBox") == 0) found->combos.push_back(hwnd);
  return TRUE;
}

// The file name field: edt1 (1152) in Wine's dialog, the edit inside the combo box cmb13 (1148) in
// Windows' own.
HWND FileNameField(const Controls& controls) {
  for (HWND edit : controls.edits) {
    if (GetDlgCtrlID(edit) == 1152 || GetDlgCtrlID(GetParent(edit)) == 1148) return edit;
  }
  return nullptr;
}

// The entries of a drop-down list of another process.
Lines ComboEntries(HWND combo) {
  Lines entries;
  const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  for (WPARAM index = 0; static_cast<LRESULT>(index) < count; ++index) {
    std::wstring text(static_cast<std::size_t>(SendMessageW(combo, CB_GETLBTEXTLEN, index, 0)) + 1, L'\0');
    text.resize(
        static_cast<std::size_t>(SendMessageW(combo, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text.data()))));
    entries.push_back(Narrow(text));
  }
  return entries;
}

// The user's downloads folder, as the test's user; empty when there is none.
std::string DownloadsFolder() {
  wchar_t* path = nullptr;
  std::string folder;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Downloads, 0, nullptr, &path)) && path != nullptr) folder = Narrow(path);
  CoTaskMemFree(path);
  return folder;
}

// A whole path, and a bare name, which the dialog finds in the folder it opens in: Downloads.
struct TypedRow {
  const char* name;
  bool bareName;
};

void PrintTo(const TypedRow& row, std::ostream* out) { *out << row.name; }

class TypedInTheOpenDialog : public ::testing::TestWithParam<TypedRow> {};

TEST_P(TypedInTheOpenDialog, NoArgumentAPathReachesTheTools) {
  const TypedRow& test = GetParam();
  const std::string inDownloads = "velmora test ✓ " + std::to_string(GetCurrentProcessId()) + ".apk";
  const Sdk sdk;
  EXPECT_TRUE(sdk.Ready());
  const std::string apk = test.bareName ? DownloadsFolder() + "\\" + inDownloads : sdk.Apk();
  if (test.bareName) {
    EXPECT_TRUE(CopyFileW(Widen(sdk.Apk()).c_str(), Widen(apk).c_str(), FALSE));
  }
  const Process program(WithoutArgument(sdk));
  HWND dialog = program.WaitForWindow(L"#32770", kTitle);
  EXPECT_TRUE(dialog != nullptr);
  if (dialog == nullptr) return;
  Controls controls;
  EnumChildWindows(dialog, Collect, reinterpret_cast<LPARAM>(&controls));
  bool filtered = false;
  for (HWND combo : controls.combos) {
    const Lines entries = ComboEntries(combo);
    filtered = filtered || entries == Lines{"Android packages (*.apk;*.apks;*.xapk;*.apkm)", "All files (*.*)"};
  }
  EXPECT_TRUE(filtered);
  HWND name = FileNameField(controls);
  EXPECT_TRUE(name != nullptr);
  if (name == nullptr) return;
  // Typed: one character message per UTF-16 unit, then Enter, in the order the keyboard gives.
  for (const wchar_t unit : Widen(test.bareName ? inDownloads : apk)) PostMessageW(name, WM_CHAR, unit, 1);
  PostMessageW(name, WM_KEYDOWN, VK_RETURN, 1);
  PostMessageW(name, WM_KEYUP, VK_RETURN, static_cast<LPARAM>(0xC0000001u));
  EXPECT_EQ(program.WaitForExit(), 0l);
  const std::string quoted = "\"" + apk + "\"";
  EXPECT_EQ(Joined(sdk.Calls()),
            Joined({sdk.StartServer(), sdk.Tool("aapt") + " l -a " + quoted, sdk.Devices(),
                    sdk.Tool("adb") + " install -r " + quoted, sdk.Launch(""), sdk.ProcessCheck("")}));
  if (test.bareName) DeleteFileW(Widen(apk).c_str());
}

INSTANTIATE_TEST_SUITE_P(Rows, TypedInTheOpenDialog,
                         ::testing::Values(TypedRow{"whole path", false}, TypedRow{"name in Downloads", true}),
                         velmora::test::RowName<TypedRow>);

// Two files picked together, typed as the dialog takes several names: each reaches aapt, in the
// order typed. (The stand-in lists each as a base, so the program then says the two are no one
// app's set; that is the sequence's own business.)
TEST(OpenDialog, SeveralFilesTypedReachTheToolsInOrder) {
  const Sdk sdk;
  EXPECT_TRUE(sdk.Ready());
  const std::string id = std::to_string(GetCurrentProcessId());
  const std::vector<std::string> names = {"velmora base ✓ " + id + ".apk", "velmora split " + id + ".apk"};
  std::vector<std::string> paths;
  for (const std::string& name : names) {
    paths.push_back(DownloadsFolder() + "\\" + name);
    EXPECT_TRUE(CopyFileW(Widen(sdk.Apk()).c_str(), Widen(paths.back()).c_str(), FALSE));
  }
  const Process program(WithoutArgument(sdk));
  HWND dialog = program.WaitForWindow(L"#32770", kTitle);
  EXPECT_TRUE(dialog != nullptr);
  if (dialog != nullptr) {
    Controls controls;
    EnumChildWindows(dialog, Collect, reinterpret_cast<LPARAM>(&controls));
    HWND name = FileNameField(controls);
    EXPECT_TRUE(name != nullptr);
    if (name != nullptr) {
      for (const wchar_t unit : Widen("\"" + names[0] + "\" \"" + names[1] + "\"")) {
        PostMessageW(name, WM_CHAR, unit, 1);
      }
      PostMessageW(name, WM_KEYDOWN, VK_RETURN, 1);
      PostMessageW(name, WM_KEYUP, VK_RETURN, static_cast<LPARAM>(0xC0000001u));
    }
  }
  EXPECT_EQ(Joined(WaitForCalls(sdk, 3)), Joined({sdk.StartServer(), sdk.Tool("aapt") + " l -a \"" + paths[0] + "\"",
                                                  sdk.Tool("aapt") + " l -a \"" + paths[1] + "\""}));
  for (const std::string& path : paths) DeleteFileW(Widen(path).c_str());
}

// adb's server starts while the user chooses: its start is there while the dialog is up.
TEST(OpenDialog, NoArgumentCancelEndsWithNoBox) {
  const Sdk sdk;
  const Process program(WithoutArgument(sdk));
  HWND dialog = program.WaitForWindow(L"#32770", kTitle);
  EXPECT_TRUE(dialog != nullptr);
  EXPECT_EQ(Joined(WaitForCalls(sdk, 1)), Joined({sdk.StartServer()}));
  if (dialog != nullptr) PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
  // An error box would keep the program waiting for its OK.
  EXPECT_EQ(program.WaitForExit(), 0l);
  EXPECT_EQ(Joined(sdk.Calls()), Joined({sdk.StartServer()}));
}

// An empty argument is still an argument: the "not found" box, never the dialog.
TEST(OpenDialog, EmptyArgumentIsNotFound) {
  const Sdk sdk;
  const Program program(sdk, "");
  AnswerErrorBox(program, "\"\" not found.");
  EXPECT_EQ(program.WaitForExit(), 0l);
  EXPECT_EQ(Joined(WaitForCalls(sdk, 1)), Joined({sdk.StartServer()}));
}

}  // namespace
