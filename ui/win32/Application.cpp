#include "ui/Application.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "ui/win32/Native.h"  // windows.h before the headers that build on it

#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>

namespace velmora::ui {
namespace {

std::vector<std::string> g_params;
bool g_terminated = false;
bool g_comInitialised = false;
HICON g_largeIcon = nullptr;
HICON g_smallIcon = nullptr;

// The arguments as the shell's own rules split the UTF-16 command line; main's argv would have
// passed through the ANSI code page, which cannot hold every path.
std::vector<std::string> CommandLineArguments() {
  std::vector<std::string> params;
  int count = 0;
  LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (arguments == nullptr) return params;
  for (int index = 0; index < count; ++index) params.push_back(Narrow(arguments[index]));
  LocalFree(arguments);
  return params;
}

HICON IconFromPng(const unsigned char* data, DWORD size, int metricX, int metricY) {
  // The PNG form of an icon image, which CreateIconFromResourceEx takes as it is.
  return CreateIconFromResourceEx(const_cast<PBYTE>(data), size, TRUE, 0x00030000, GetSystemMetrics(metricX),
                                  GetSystemMetrics(metricY), LR_DEFAULTCOLOR);
}

void DispatchWaiting(MSG& msg) {
  NoteUserInput(msg);
  if (!HandleDialogKey(msg)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

}  // namespace

// Windows has no application object to own: the process is the application.
struct Application::Native {};

HICON ApplicationIcon(bool large) { return large ? g_largeIcon : g_smallIcon; }

Application::Application(int& /*argc*/, char** /*argv*/) {
  // The shell may hand an address to a COM handler; it asks for an apartment-threaded caller.
  g_comInitialised = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
  INITCOMMONCONTROLSEX controls{};
  controls.dwSize = sizeof controls;
  controls.dwICC = ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES;
  InitCommonControlsEx(&controls);
  g_params = CommandLineArguments();
}

Application::~Application() {
  for (HICON* icon : {&g_largeIcon, &g_smallIcon}) {
    if (*icon != nullptr) DestroyIcon(*icon);
    *icon = nullptr;
  }
  if (g_comInitialised) CoUninitialize();
  g_comInitialised = false;
}

bool Application::SetIconPng(const unsigned char* data, std::size_t size) {
  static constexpr unsigned char kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (data == nullptr || size < sizeof kSignature || size > MAXDWORD ||
      std::memcmp(data, kSignature, sizeof kSignature) != 0) {
    return false;
  }
  const auto length = static_cast<DWORD>(size);
  HICON large = IconFromPng(data, length, SM_CXICON, SM_CYICON);
  HICON small = IconFromPng(data, length, SM_CXSMICON, SM_CYSMICON);
  if (large == nullptr || small == nullptr) {
    if (large != nullptr) DestroyIcon(large);
    if (small != nullptr) DestroyIcon(small);
    return false;
  }
  HICON oldLarge = std::exchange(g_largeIcon, large);
  HICON oldSmall = std::exchange(g_smallIcon, small);
  for (Form* form : AllForms()) ApplyIcons(form->native());
  if (oldLarge != nullptr) DestroyIcon(oldLarge);
  if (oldSmall != nullptr) DestroyIcon(oldSmall);
  return true;
}

void Application::Run() {
  if (g_terminated) return;
  if (Form* mainForm = MainForm(); mainForm != nullptr && !mainForm->Visible()) mainForm->Show();
  MSG msg;
  while (!g_terminated) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0 || got == -1) {
      g_terminated = true;
      break;
    }
    DispatchWaiting(msg);
  }
}

// WM_QUIT comes only once the queue holds nothing else, so what was waiting when Terminate ran is
// still handled; the quit itself stays taken, the loops look at the flag.
void Application::ProcessMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      g_terminated = true;
      EndModalLoops();
      return;
    }
    DispatchWaiting(msg);
  }
}

void Application::HandleMessagesFor(int ms) {
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(ms > 0 ? ms : 0);
  for (;;) {
    ProcessMessages();
    const ULONGLONG now = GetTickCount64();
    if (g_terminated || now >= deadline) return;
    MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(deadline - now), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  }
}

void Application::Terminate() {
  g_terminated = true;
  PostQuitMessage(0);
  EndModalLoops();
}

bool Application::Terminated() { return g_terminated; }

std::string Application::ParamStr(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= g_params.size()) return {};
  return g_params[static_cast<std::size_t>(index)];
}

int Application::ParamCount() { return g_params.empty() ? 0 : static_cast<int>(g_params.size()) - 1; }

std::string Application::ExeName() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD got = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (got == 0) return {};
    if (got < path.size()) {
      path.resize(got);
      return Narrow(path);
    }
    // Cut short: a longer path than the buffer. No path is longer than 32767 characters.
    if (path.size() > 32768) return {};
    path.resize(path.size() * 2);
  }
}

}  // namespace velmora::ui
