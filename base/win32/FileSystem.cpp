// The Win32 file system primitives: UTF-16 paths, handles that children do not inherit.

#include "base/FileSystem.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, which they need.
#include <bcrypt.h>
#include <sddl.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "base/UniqueHandle.h"
#include "base/Utf16.h"

namespace velmora::base::fs {
namespace {

SystemError ErrorOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return {Problem::Exists, {}};
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return {Problem::Missing, {}};
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT: return {Problem::Denied, {}};
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return {Problem::Full, {}};
    default: return {Problem::Other, "Windows error " + std::to_string(error)};
  }
}

HANDLE AsHandle(FileHandle file) { return reinterpret_cast<HANDLE>(file); }

// A security descriptor whose DACL grants the user this process runs as, and no one else, all
// access, not inheriting the parent's entries; it is inherited by what is made inside. Freed with
// LocalFree.
PSECURITY_DESCRIPTOR OwnerOnlyDescriptor() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return nullptr;
  const UniqueHandle owned(token);
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size);
  if (size == 0 || !GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) return nullptr;
  wchar_t* sid = nullptr;
  if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &sid)) return nullptr;
  // P: protected from the parent's entries; OICI: files and folders inside inherit the entry.
  const std::wstring sddl = L"D:P(A;OICI;FA;;;" + std::wstring(sid) + L")";
  LocalFree(sid);
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr)) {
    return nullptr;
  }
  return descriptor;
}

void RemoveTreeW(const std::wstring& folder) {
  WIN32_FIND_DATAW found;
  HANDLE search =
      FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring path = folder + L"\\" + name;
      const DWORD attributes = found.dwFileAttributes;
      if (attributes & FILE_ATTRIBUTE_READONLY) {
        SetFileAttributesW(path.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
      }
      // A link or junction is removed as itself: its target is not ours.
      if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        RemoveTreeW(path);
      } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveDirectoryW(path.c_str());
      } else {
        DeleteFileW(path.c_str());
      }
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  RemoveDirectoryW(folder.c_str());
}

}  // namespace

const char kSeparator = '\\';

Result<FileHandle> CreateNewFile(const std::string& path) {
  // CREATE_NEW fails on any name that exists; FILE_FLAG_OPEN_REPARSE_POINT keeps a link at the name
  // from being followed. The null security attributes make the handle not inheritable; the file
  // inherits its folder's access.
  HANDLE file = CreateFileW(Widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Sentence("create", path, ErrorOf(GetLastError()));
  return reinterpret_cast<FileHandle>(file);
}

Result<void> WriteAll(FileHandle file, std::string_view bytes, const std::string& path) {
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(AsHandle(file), bytes.data(), chunk, &written, nullptr)) {
      return Sentence("write", path, ErrorOf(GetLastError()));
    }
    bytes.remove_prefix(written);
  }
  return {};
}

Result<void> CloseFile(FileHandle file, const std::string& path) {
  if (!CloseHandle(AsHandle(file))) return Sentence("write", path, ErrorOf(GetLastError()));
  return {};
}

bool RemoveFile(const std::string& path) noexcept { return DeleteFileW(Widen(path).c_str()) != 0; }

std::string SystemTempFolder() {
  wchar_t buffer[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
  std::wstring folder(buffer, length > 0 && length <= MAX_PATH ? length : 0);
  if (folder.empty()) folder = L".";
  while (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
  return Narrow(folder);
}

Result<std::string> CreatePrivateFolder(const std::string& parent, std::string_view prefix) {
  PSECURITY_DESCRIPTOR descriptor = OwnerOnlyDescriptor();
  if (descriptor == nullptr) {
    return Sentence("create a temporary folder in", parent, ErrorOf(GetLastError()));
  }
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  DWORD error = ERROR_ALREADY_EXISTS;
  std::string path;
  // A name that is taken is passed over: the folder is always a new one.
  for (int attempt = 0; attempt < 100 && error == ERROR_ALREADY_EXISTS; ++attempt) {
    unsigned char random[8];
    if (BCryptGenRandom(nullptr, random, sizeof random, BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) {
      error = ERROR_GEN_FAILURE;
      break;
    }
    char name[2 * sizeof random + 1];
    for (std::size_t i = 0; i < sizeof random; ++i) std::snprintf(name + 2 * i, 3, "%02x", random[i]);
    path = parent + "\\" + std::string(prefix) + name;
    error = CreateDirectoryW(Widen(path).c_str(), &attributes) ? ERROR_SUCCESS : GetLastError();
  }
  LocalFree(descriptor);
  if (error != ERROR_SUCCESS) return Sentence("create a temporary folder in", parent, ErrorOf(error));
  return path;
}

void RemoveTree(const std::string& path) noexcept {
  // Not std::filesystem::remove_all: on Windows libstdc++ looks at an entry through its links and
  // would go on into the folder that a link inside names.
  RemoveTreeW(Widen(path));
}

}  // namespace velmora::base::fs
