// The Win32 side of the file and archive contract (tests/base/FilesContract.h), under Wine: a
// private folder's access list allows this user in and no one else but the system (which Wine
// adds to every list it reports). Handles left open cannot be counted here: GetProcessHandleCount
// is a stub under Wine.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// After windows.h, which they need.
#include <aclapi.h>
#include <sddl.h>

#include <string>
#include <vector>

#include "FilesContract.h"
#include "base/Utf16.h"

namespace velmora::base::contract {
namespace {

std::string SidText(PSID sid) {
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(sid, &text)) return "(unreadable SID)";
  const std::string out = Narrow(text);
  LocalFree(text);
  return out;
}

std::string UserSid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size);
  std::string sid;
  if (size != 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
    sid = SidText(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid);
  }
  CloseHandle(token);
  return sid;
}

}  // namespace

void BeforeCase() {}
void AfterCase() {}

bool OnlyOwnerMayEnter(const std::string& folder, std::string& why) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD error = GetNamedSecurityInfoW(Widen(folder).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                            nullptr, &dacl, nullptr, &descriptor);
  if (error != ERROR_SUCCESS) {
    why = "its access list cannot be read (error " + std::to_string(error) + ")";
    return false;
  }
  const std::string user = UserSid();
  bool userMay = false;
  bool ok = true;
  if (dacl == nullptr) {
    why = "it has no access list: everyone may enter";
    ok = false;
  }
  for (DWORD i = 0; ok && i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(dacl, i, &ace)) continue;
    const auto* header = static_cast<ACE_HEADER*>(ace);
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
    const std::string sid = SidText(&static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart);
    if (sid == user) {
      userMay = true;
    } else if (sid != "S-1-5-18") {  // LocalSystem
      why = "it lets " + sid + " in";
      ok = false;
    }
  }
  if (ok && !userMay) {
    why = "not even its owner " + user + " may enter";
    ok = false;
  }
  LocalFree(descriptor);
  return ok;
}

}  // namespace velmora::base::contract
