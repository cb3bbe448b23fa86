/*
 * Creates a file, passes bytes to its handle and deletes it by path unless finishing succeeded.
 * Two fields carry the state: handle_ tells whether the file is open, finished_ whether there is
 * nothing left to remove. Destruction, move assignment and a failed close all go through
 * Abandon(), which acts on both.
 */
#include "base/NewFile.h"

#include <utility>

#include "base/FileSystem.h"

namespace velmora::base {

Result<NewFile> NewFile::Create(std::string path) {
  Result<fs::FileHandle> handle = fs::CreateNewFile(path);
  if (!handle) return Failure{handle.Why()};
  return NewFile(std::move(path), handle.Value());
}

// The source ends with no handle and finished_ true, so its destructor neither closes nor deletes
// the file.
NewFile::NewFile(NewFile&& other) noexcept
    : path_(std::move(other.path_)),
      handle_(std::exchange(other.handle_, fs::kNoFile)),
      finished_(std::exchange(other.finished_, true)) {}

NewFile& NewFile::operator=(NewFile&& other) noexcept {
  if (this != &other) {
    Abandon();
    path_ = std::move(other.path_);
    handle_ = std::exchange(other.handle_, fs::kNoFile);
    finished_ = std::exchange(other.finished_, true);
  }
  return *this;
}

NewFile::~NewFile() { Abandon(); }

void NewFile::Abandon() noexcept {
  if (handle_ != fs::kNoFile) (void)fs::CloseFile(std::exchange(handle_, fs::kNoFile), path_);
  // Only a file this owner created is removed: Create() never opens one that was there.
  if (!finished_) {
    fs::RemoveFile(path_);
    finished_ = true;
  }
}

Result<void> NewFile::Write(std::string_view bytes) {
  if (handle_ == fs::kNoFile) return Failure{"cannot write " + path_ + ": it is closed"};
  return fs::WriteAll(handle_, bytes, path_);
}

Result<void> NewFile::Finish() {
  if (handle_ == fs::kNoFile) return Failure{"cannot finish " + path_ + ": it is closed"};
  // The handle is cleared whatever the close returns, so Abandon() below removes the file without
  // closing it twice.
  Result<void> closed = fs::CloseFile(std::exchange(handle_, fs::kNoFile), path_);
  if (!closed) {
    Abandon();
    return closed;
  }
  finished_ = true;
  return {};
}

}  // namespace velmora::base
