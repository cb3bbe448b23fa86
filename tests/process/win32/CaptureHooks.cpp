// The Win32 side of the capture contract (tests/process/CaptureContract.h): a thread timer
// stands in for the window's messages. Handles left behind are counted by a test of their own
// (win32_capture_test.cpp), across many calls rather than around each case.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "CaptureContract.h"

namespace velmora::process::contract {

namespace {
UINT_PTR g_timer = 0;
}  // namespace

bool ProcessRuns(long pid) {
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) return false;
  DWORD code = 0;
  const bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
  CloseHandle(process);
  return running;
}

void BeforeCase() {}
void AfterCase() {}

MessageSource::MessageSource() { g_timer = SetTimer(nullptr, 0, 20, nullptr); }

MessageSource::~MessageSource() {
  KillTimer(nullptr, g_timer);
  g_timer = 0;
}

void HandleWaitingMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}

}  // namespace velmora::process::contract
