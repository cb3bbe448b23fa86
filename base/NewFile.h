#pragma once
// A file this program makes and writes: created only where nothing by its name is (an existing
// file is never overwritten, a link there never followed), readable and writable by its owner
// only, and removed again unless it is finished. Owns its handle; move-only.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "base/Result.h"

namespace velmora::base {

class NewFile {
 public:
  // Creates the file `path` (UTF-8). Fails when anything by that name is there.
  static Result<NewFile> Create(std::string path);

  NewFile(NewFile&& other) noexcept;
  NewFile& operator=(NewFile&& other) noexcept;
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  // Closes the file and, unless Finish() succeeded, removes it.
  ~NewFile();

  const std::string& Path() const { return path_; }
  Result<void> Write(std::string_view bytes);
  // Closes the file, which then stays. On failure it is removed like an abandoned one.
  Result<void> Finish();

 private:
  NewFile(std::string path, std::intptr_t handle) noexcept : path_(std::move(path)), handle_(handle) {}
  void Abandon() noexcept;

  std::string path_;
  std::intptr_t handle_ = -1;  // fs::kNoFile once closed
  bool finished_ = false;
};

}  // namespace velmora::base
