// The Windows installer under Wine: installed into scratch SDKs (ScratchSdk.h) silently and once
// through its pages, velmora.exe started through the .apk association it registers, and the
// uninstaller run; with and without another program's claim on one of its file types; the folder
// it offers.
//
// The environment variable VELMORA_INSTALLER names the installer under test.

#include "tests/support/RowName.h"
#include "tests/support/win32/ScratchSdk.h"

#include <shellapi.h>
#include <shlobj.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace velmora::wholeprogram;

[[maybe_unused]] const bool kInstallerNamed = RequireEnvironment(L"VELMORA_INSTALLER");
[[maybe_unused]] const bool kChildNamed = RequireEnvironment(L"VELMORA_TESTCHILD");

// The file types the installer registers, by extension without the dot: .apk and the archives of
// APKs.
const std::vector<std::string> kExtensions = {"apk", "apks", "xapk", "apkm"};

std::string ExtensionKey(const std::string& extension) { return "Software\\Classes\\." + extension; }
std::string OpenWithKey(const std::string& extension) { return ExtensionKey(extension) + "\\OpenWithProgids"; }
std::string ProgId(const std::string& extension) { return "Velmora." + extension; }
std::string ProgIdKey(const std::string& extension) { return "Software\\Classes\\" + ProgId(extension); }
std::string UserChoiceKey(const std::string& extension) {
  return "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\." + extension + "\\UserChoice";
}

const std::string kApk = ExtensionKey("apk");
const std::string kProgId = ProgId("apk");
const std::string kProgIdKey = ProgIdKey("apk");
const std::string kUninstall = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Velmora";
// What RegText gives for a key or value that does not exist.
const std::string kNone = "(none)";
constexpr DWORD kInstallLimitMs = 60000;
// The directory page's folder field (NSIS's IDC_DIR).
constexpr int kFolderField = 1019;

std::string RegText(HKEY root, const std::string& key, const std::string& name = {}) {
  const std::wstring wideKey = Widen(key);
  const std::wstring wideName = Widen(name);
  const wchar_t* value = name.empty() ? nullptr : wideName.c_str();
  DWORD size = 0;
  if (RegGetValueW(root, wideKey.c_str(), value, RRF_RT_REG_SZ, nullptr, nullptr, &size) != ERROR_SUCCESS) {
    return kNone;
  }
  std::wstring text(size / sizeof(wchar_t), L'\0');
  if (RegGetValueW(root, wideKey.c_str(), value, RRF_RT_REG_SZ, nullptr, text.data(), &size) != ERROR_SUCCESS) {
    return kNone;
  }
  text.resize(size / sizeof(wchar_t));
  while (!text.empty() && text.back() == L'\0') text.pop_back();
  return Narrow(text);
}

bool RegHasValue(HKEY root, const std::string& key, const std::string& name) {
  return RegGetValueW(root, Widen(key).c_str(), Widen(name).c_str(), RRF_RT_ANY, nullptr, nullptr, nullptr) ==
         ERROR_SUCCESS;
}

bool RegHasKey(HKEY root, const std::string& key) {
  HKEY opened = nullptr;
  if (RegOpenKeyExW(root, Widen(key).c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
  RegCloseKey(opened);
  return true;
}

void RegSetText(HKEY root, const std::string& key, const std::string& name, const std::string& text) {
  const std::wstring wide = Widen(text);
  RegSetKeyValueW(root, Widen(key).c_str(), name.empty() ? nullptr : Widen(name).c_str(), REG_SZ, wide.c_str(),
                  static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)));
}

void RegRemove(HKEY root, const std::string& key) {
  RegDeleteTreeW(root, Widen(key).c_str());
  RegDeleteKeyW(root, Widen(key).c_str());
}

void CopyKey(HKEY fromRoot, const std::string& key, HKEY toRoot) {
  HKEY from = nullptr;
  HKEY to = nullptr;
  if (RegOpenKeyExW(fromRoot, Widen(key).c_str(), 0, KEY_READ, &from) != ERROR_SUCCESS) return;
  if (RegCreateKeyExW(toRoot, Widen(key).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &to, nullptr) ==
      ERROR_SUCCESS) {
    RegCopyTreeW(from, nullptr, to);
    RegCloseKey(to);
  }
  RegCloseKey(from);
}

// No claim on the file types and no install left from an earlier test.
void ForgetTypes() {
  for (const std::string& extension : kExtensions) {
    for (const std::string& key : {ExtensionKey(extension), ProgIdKey(extension)}) {
      RegRemove(HKEY_CURRENT_USER, key);
      RegRemove(HKEY_LOCAL_MACHINE, key);
    }
    RegRemove(HKEY_CURRENT_USER, UserChoiceKey(extension));
  }
  RegRemove(HKEY_CURRENT_USER, kUninstall);
}

// Wine's HKEY_CLASSES_ROOT holds only the machine's classes: it lacks Windows' merge of
// HKCU\Software\Classes (Wine bug 14771), so its shell does not see a per-user association. Where
// it does not, the keys the installer wrote for the user are copied to the machine's classes while
// this lives, so that the shell finds what Windows would.
class ShellSeesUserClasses {
 public:
  ShellSeesUserClasses() : copied_(RegText(HKEY_CLASSES_ROOT, ".apk") != kProgId) {
    if (!copied_) return;
    CopyKey(HKEY_CURRENT_USER, kApk, HKEY_LOCAL_MACHINE);
    CopyKey(HKEY_CURRENT_USER, kProgIdKey, HKEY_LOCAL_MACHINE);
  }
  ~ShellSeesUserClasses() {
    if (!copied_) return;
    RegRemove(HKEY_LOCAL_MACHINE, kApk);
    RegRemove(HKEY_LOCAL_MACHINE, kProgIdKey);
  }
  ShellSeesUserClasses(const ShellSeesUserClasses&) = delete;
  ShellSeesUserClasses& operator=(const ShellSeesUserClasses&) = delete;

 private:
  bool copied_;
};

std::string WithoutSlash(const std::string& folder) { return folder.substr(0, folder.size() - 1); }

std::string Installer() { return Environment(L"VELMORA_INSTALLER"); }

// The installer run silently into `folder` (/D= comes last and unquoted); its exit code.
long InstallSilently(const std::string& folder) {
  const Process setup("\"" + Installer() + "\" /S /D=" + WithoutSlash(folder));
  return setup.WaitForExit(kInstallLimitMs);
}

// The uninstaller of <sdk>\velmora\ run silently; true once the folder is gone. The started
// uninstaller ends at once: it goes on from a copy of itself in the temporary folder, so that it
// can delete itself, and removes the registry entries before the files.
bool UninstallSilently(const Sdk& sdk) {
  const std::string folder = sdk.Root() + "velmora";
  const Process uninstaller("\"" + folder + "\\uninstall.exe\" /S");
  if (uninstaller.WaitForExit(kInstallLimitMs) != 0) return false;
  const ULONGLONG deadline = GetTickCount64() + kInstallLimitMs;
  while (FileExists(folder) && GetTickCount64() < deadline) Sleep(50);
  return !FileExists(folder);
}

TEST(Installer, SilentInstallOpensApksWithVelmoraAndUninstallsCleanly) {
  ForgetTypes();
  const Sdk sdk(Sdk::WithProgram::None);
  EXPECT_TRUE(sdk.Ready());
  EXPECT_EQ(InstallSilently(sdk.Root()), 0l);

  const std::string folder = sdk.Root() + "velmora\\";
  for (const char* file : {"velmora.exe", "LICENSE.txt", "README.md", "uninstall.exe"}) {
    SCOPED_TRACE(file);
    EXPECT_TRUE(FileExists(folder + file));
  }
  for (const std::string& extension : kExtensions) {
    SCOPED_TRACE(extension);
    EXPECT_EQ(RegText(HKEY_CURRENT_USER, ExtensionKey(extension)), ProgId(extension));
    EXPECT_TRUE(RegHasValue(HKEY_CURRENT_USER, OpenWithKey(extension), ProgId(extension)));
    EXPECT_EQ(RegText(HKEY_CURRENT_USER, ProgIdKey(extension) + "\\shell\\open\\command"),
              "\"" + sdk.Exe() + "\" \"%1\"");
  }
  EXPECT_EQ(RegText(HKEY_CURRENT_USER, kUninstall, "DisplayName"), std::string("Velmora"));
  EXPECT_EQ(RegText(HKEY_CURRENT_USER, kUninstall, "UninstallString"), "\"" + folder + "uninstall.exe\"");
  EXPECT_EQ(RegText(HKEY_CURRENT_USER, kUninstall, "QuietUninstallString"), "\"" + folder + "uninstall.exe\" /S");

  {
    // Opened as Explorer opens a file: the shell finds the program through the association.
    const ShellSeesUserClasses shell;
    sdk.ServeStandIns();
    const std::wstring apk = Widen(sdk.Apk());
    SHELLEXECUTEINFOW open{};
    open.cbSize = sizeof open;
    open.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    open.lpFile = apk.c_str();
    open.nShow = SW_SHOWNORMAL;
    EXPECT_TRUE(ShellExecuteExW(&open));
    const Process program(open.hProcess);
    EXPECT_TRUE(program.Started());
    EXPECT_EQ(program.WaitForExit(), 0l);
    EXPECT_EQ(Joined(sdk.Calls()), Joined(sdk.OneDeviceRun()));
  }

  EXPECT_TRUE(UninstallSilently(sdk));
  std::vector<std::string> keys = {kUninstall};
  for (const std::string& extension : kExtensions) {
    keys.push_back(ExtensionKey(extension));
    keys.push_back(ProgIdKey(extension));
  }
  for (const std::string& key : keys) {
    SCOPED_TRACE(key);
    EXPECT_TRUE(!RegHasKey(HKEY_CURRENT_USER, key));
  }
  EXPECT_TRUE(FileExists(sdk.Root() + "platform-tools\\adb.exe"));
}

// Where another program claims a file type.
enum class Claim { UserClasses, MachineClasses, UserChoice };

// "Open with" always; the claimed type's default stays with whoever had it, and so does it after
// uninstalling; a claim on one type leaves the others to Velmora.
struct ClaimRow {
  const char* name;
  Claim claim;
  std::string extension;
};

void PrintTo(const ClaimRow& row, std::ostream* out) { *out << row.name; }

class AnotherProgramsClaim : public ::testing::TestWithParam<ClaimRow> {};

TEST_P(AnotherProgramsClaim, IsKept) {
  const ClaimRow& test = GetParam();
  const std::string& claimed = test.extension;
  const HKEY root = test.claim == Claim::MachineClasses ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
  const std::string key = test.claim == Claim::UserChoice ? UserChoiceKey(claimed) : ExtensionKey(claimed);
  const std::string value = test.claim == Claim::UserChoice ? "ProgId" : "";
  const std::string other = "Other." + claimed;
  ForgetTypes();
  RegSetText(root, key, value, other);
  const Sdk sdk(Sdk::WithProgram::None);
  EXPECT_EQ(InstallSilently(sdk.Root()), 0l);
  EXPECT_EQ(RegText(root, key, value), other);
  for (const std::string& extension : kExtensions) {
    SCOPED_TRACE(extension);
    EXPECT_TRUE(RegHasValue(HKEY_CURRENT_USER, OpenWithKey(extension), ProgId(extension)));
    if (extension != claimed) {
      EXPECT_EQ(RegText(HKEY_CURRENT_USER, ExtensionKey(extension)), ProgId(extension));
    } else if (test.claim != Claim::UserClasses) {
      EXPECT_EQ(RegText(HKEY_CURRENT_USER, ExtensionKey(extension)), kNone);
    }
  }

  EXPECT_TRUE(UninstallSilently(sdk));
  EXPECT_EQ(RegText(root, key, value), other);
  for (const std::string& extension : kExtensions) {
    SCOPED_TRACE(extension);
    EXPECT_TRUE(!RegHasValue(HKEY_CURRENT_USER, OpenWithKey(extension), ProgId(extension)));
    EXPECT_TRUE(!RegHasKey(HKEY_CURRENT_USER, ProgIdKey(extension)));
    // Only the other program's own key is left.
    EXPECT_EQ(RegHasKey(HKEY_CURRENT_USER, ExtensionKey(extension)),
              extension == claimed && test.claim == Claim::UserClasses);
  }
  ForgetTypes();
}

INSTANTIATE_TEST_SUITE_P(Rows, AnotherProgramsClaim,
                         ::testing::Values(ClaimRow{"this user's classes on apk", Claim::UserClasses, "apk"},
                                           ClaimRow{"the machine's classes on apk", Claim::MachineClasses, "apk"},
                                           ClaimRow{"the user's choice in Explorer on apk", Claim::UserChoice, "apk"},
                                           ClaimRow{"this user's classes on xapk", Claim::UserClasses, "xapk"},
                                           ClaimRow{"the machine's classes on apks", Claim::MachineClasses, "apks"},
                                           ClaimRow{"the user's choice in Explorer on apkm", Claim::UserChoice,
                                                    "apkm"}),
                         velmora::test::RowName<ClaimRow>);

// A top-level window of `process` other than `except`, once there is one; null when none came.
HWND WaitForOtherWindow(const Process& process, HWND except) {
  struct Search {
    DWORD process;
    HWND except;
    HWND found;
  } search{process.Id(), except, nullptr};
  const ULONGLONG deadline = GetTickCount64() + kWindowLimitMs;
  while (search.found == nullptr && process.Running() && GetTickCount64() < deadline) {
    EnumWindows(
        [](HWND hwnd, LPARAM lParam) -> BOOL {
          auto* s = reinterpret_cast<Search*>(lParam);
          DWORD owner = 0;
          GetWindowThreadProcessId(hwnd, &owner);
          if (owner != s->process || hwnd == s->except || !IsWindowVisible(hwnd)) return TRUE;
          s->found = hwnd;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    if (search.found == nullptr) Sleep(20);
  }
  return search.found;
}

// The directory page's folder field once the page is up; null when it did not come.
HWND WaitForFolderField(HWND setup) {
  const ULONGLONG deadline = GetTickCount64() + kWindowLimitMs;
  while (IsWindow(setup) && GetTickCount64() < deadline) {
    HWND page = FindWindowExW(setup, nullptr, L"#32770", nullptr);
    HWND field = page != nullptr ? GetDlgItem(page, kFolderField) : nullptr;
    if (field != nullptr && IsWindowVisible(field)) return field;
    Sleep(20);
  }
  return nullptr;
}

void ClickNext(HWND setup) {
  PostMessageW(setup, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(setup, IDOK)));
}

TEST(Installer, RefusesAFolderWithoutPlatformTools) {
  ForgetTypes();
  const velmora::test::ScratchFolder notSdkFolder(kFolderLabel);
  const std::string notSdk = notSdkFolder.Text() + "\\";
  EXPECT_EQ(InstallSilently(notSdk), 2l);
  EXPECT_TRUE(!FileExists(notSdk + "velmora"));
  for (const std::string& extension : kExtensions) {
    EXPECT_TRUE(!RegHasKey(HKEY_CURRENT_USER, ProgIdKey(extension)));
  }
  EXPECT_TRUE(!RegHasKey(HKEY_CURRENT_USER, kUninstall));

  // Through the pages: the folder is refused with a message and the page stays; the SDK's folder,
  // typed in then, is taken.
  const Sdk sdk(Sdk::WithProgram::None);
  const Process setup("\"" + Installer() + "\" /D=" + WithoutSlash(notSdk));
  // Its one window (captions carry the page's subcaption).
  HWND main = WaitForOtherWindow(setup, nullptr);
  EXPECT_TRUE(main != nullptr);
  if (main == nullptr) return;
  ClickNext(main);  // past the licence
  HWND field = WaitForFolderField(main);
  EXPECT_TRUE(field != nullptr);
  if (field == nullptr) return;
  EXPECT_EQ(ControlText(field), WithoutSlash(notSdk));
  ClickNext(main);
  HWND box = WaitForOtherWindow(setup, main);
  EXPECT_TRUE(box != nullptr);
  if (box == nullptr) return;
  EXPECT_TRUE(Contains(BoxMessage(box), "has no platform-tools folder"));
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  EXPECT_TRUE(WaitForFolderField(main) == field);
  EXPECT_TRUE(!FileExists(notSdk + "velmora"));

  const std::wstring sdkFolder = Widen(WithoutSlash(sdk.Root()));
  DWORD_PTR ignored = 0;
  SendMessageTimeoutW(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(sdkFolder.c_str()), SMTO_ABORTIFHUNG, 5000,
                      &ignored);
  ClickNext(main);  // installs
  // The last page's button closes the installer once the files are in.
  long exitCode = -1;
  const ULONGLONG deadline = GetTickCount64() + kInstallLimitMs;
  while (exitCode < 0 && GetTickCount64() < deadline) {
    if (RegHasKey(HKEY_CURRENT_USER, kUninstall)) ClickNext(main);
    exitCode = setup.WaitForExit(200);
  }
  EXPECT_EQ(exitCode, 0l);
  EXPECT_TRUE(FileExists(sdk.Exe()));
  EXPECT_TRUE(UninstallSilently(sdk));
  ForgetTypes();
}

TEST(Installer, OffersTheUsualSdkFolderAndCancels) {
  std::wstring localAppData(MAX_PATH, L'\0');
  EXPECT_TRUE(
      SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, localAppData.data())));
  localAppData.resize(localAppData.find(L'\0'));
  const Process setup("\"" + Installer() + "\"");
  HWND main = WaitForOtherWindow(setup, nullptr);
  EXPECT_TRUE(main != nullptr);
  if (main == nullptr) return;
  ClickNext(main);
  HWND field = WaitForFolderField(main);
  EXPECT_TRUE(field != nullptr);
  if (field == nullptr) return;
  EXPECT_EQ(ControlText(field), Narrow(localAppData) + "\\Android\\Sdk");
  // Cancelling asks first.
  PostMessageW(main, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(main, IDCANCEL)));
  HWND box = WaitForOtherWindow(setup, main);
  EXPECT_TRUE(box != nullptr);
  if (box != nullptr) PostMessageW(box, WM_COMMAND, IDYES, 0);
  EXPECT_TRUE(setup.WaitForExit() >= 0);
  EXPECT_TRUE(!RegHasKey(HKEY_CURRENT_USER, kUninstall));
}

}  // namespace
