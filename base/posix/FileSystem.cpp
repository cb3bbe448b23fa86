// The POSIX file system primitives: descriptors opened close-on-exec, calls retried on EINTR.

#include "base/FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "base/UniqueFd.h"

namespace velmora::base::fs {
namespace {

SystemError ErrorOf(int error) {
  switch (error) {
    case EEXIST: return {Problem::Exists, {}};
    case ENOENT:
    case ENOTDIR: return {Problem::Missing, {}};
    case EACCES:
    case EPERM:
    case EROFS: return {Problem::Denied, {}};
    case ENOSPC:
    case EDQUOT: return {Problem::Full, {}};
    default: return {Problem::Other, std::strerror(error)};
  }
}

}  // namespace

const char kSeparator = '/';

Result<FileHandle> CreateNewFile(const std::string& path) {
  // O_EXCL with O_CREAT fails on any name that exists, a symbolic link included, dangling or not,
  // and never follows it; O_NOFOLLOW says the same for systems that would.
  const int fd = RetryOnEintr(
      [&] { return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR); });
  if (fd < 0) return Sentence("create", path, ErrorOf(errno));
  return FileHandle{fd};
}

Result<void> WriteAll(FileHandle file, std::string_view bytes, const std::string& path) {
  const int fd = static_cast<int>(file);
  while (!bytes.empty()) {
    const ssize_t written = RetryOnEintr([&] { return ::write(fd, bytes.data(), bytes.size()); });
    if (written < 0) return Sentence("write", path, ErrorOf(errno));
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

Result<void> CloseFile(FileHandle file, const std::string& path) {
  // Never retried: the descriptor is gone even when close is interrupted.
  if (::close(static_cast<int>(file)) != 0 && errno != EINTR) return Sentence("write", path, ErrorOf(errno));
  return {};
}

bool RemoveFile(const std::string& path) noexcept { return ::unlink(path.c_str()) == 0; }

std::string SystemTempFolder() {
  const char* tmpdir = std::getenv("TMPDIR");
  std::string folder = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

Result<std::string> CreatePrivateFolder(const std::string& parent, std::string_view prefix) {
  // mkdtemp picks an unguessable name that did not exist and makes the folder with mode 0700.
  std::string path = parent + "/" + std::string(prefix) + "XXXXXX";
  if (::mkdtemp(path.data()) == nullptr) {
    return Sentence("create a temporary folder in", parent, ErrorOf(errno));
  }
  return path;
}

void RemoveTree(const std::string& path) noexcept {
  // libstdc++'s remove_all looks at each entry with lstat and removes a symbolic link as a link.
  std::error_code ignored;
  std::filesystem::remove_all(std::filesystem::path(path), ignored);
}

}  // namespace velmora::base::fs
