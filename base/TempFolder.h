#pragma once
// A private temporary folder: made new below the system's folder for temporary files ($TMPDIR or
// /tmp on POSIX, the user's temporary folder on Windows) under a name no other program can
// foresee, open to its owner only, and removed with everything in it when the owner goes; a link
// inside is removed, never followed. Move-only.

#include <string>

#include "base/Result.h"

namespace velmora::base {

class TempFolder {
 public:
  static Result<TempFolder> Create();

  TempFolder(TempFolder&& other) noexcept;
  TempFolder& operator=(TempFolder&& other) noexcept;
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder();

  // The folder's path, UTF-8, without a separator at the end.
  const std::string& Path() const { return path_; }
  // The path of `name` inside it (UTF-8, one level: no separators in `name`).
  std::string File(const std::string& name) const;

 private:
  explicit TempFolder(std::string path) noexcept : path_(std::move(path)) {}
  void Remove() noexcept;

  std::string path_;  // empty once moved from
};

}  // namespace velmora::base
