#pragma once
// The file system primitives under NewFile and TempFolder, one source file per platform
// (posix/FileSystem.cpp, win32/FileSystem.cpp); the policy (what is refused, what is said, what is
// removed when) is theirs. Internal to base/: callers use NewFile.h and TempFolder.h. Paths are
// UTF-8 on every platform.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/Result.h"

namespace velmora::base::fs {

// An open file: a descriptor on POSIX, a HANDLE on Windows.
using FileHandle = std::intptr_t;
inline constexpr FileHandle kNoFile = -1;

// What went wrong, as far as the sentences tell apart; `detail` is the system's own words.
enum class Problem { Exists, Missing, Denied, Full, Other };
struct SystemError {
  Problem problem = Problem::Other;
  std::string detail;
};

// "cannot <action> <path>: <the problem in words>", the same words on every platform.
Failure Sentence(std::string_view action, std::string_view path, const SystemError& error);

// ---- Supplied per platform ----

// The separator of a path's parts: '/', or '\\' on Windows.
extern const char kSeparator;

// Creates the file `path` for writing, readable and writable by its owner only; fails with
// Problem::Exists when anything by that name is there, a link or a dangling link included, which
// is never followed. The handle is not inherited by child processes.
Result<FileHandle> CreateNewFile(const std::string& path);
// Writes all of `bytes`.
Result<void> WriteAll(FileHandle file, std::string_view bytes, const std::string& path);
// Closes the file; fails when data written before could not be saved.
Result<void> CloseFile(FileHandle file, const std::string& path);
// Removes the file (or link) `path` itself; false when it could not.
bool RemoveFile(const std::string& path) noexcept;

// The system's folder for temporary files: $TMPDIR or /tmp on POSIX, GetTempPathW on Windows.
std::string SystemTempFolder();
// Creates a folder of a new, unguessable name beginning with `prefix` inside `parent` that only
// its owner can enter; its path.
Result<std::string> CreatePrivateFolder(const std::string& parent, std::string_view prefix);
// Removes the folder `path` with everything in it; a link in it is removed, never followed.
void RemoveTree(const std::string& path) noexcept;

}  // namespace velmora::base::fs
