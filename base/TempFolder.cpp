/*
 * Ties a directory tree's life to one object whose only state is its path: a non-empty path_ means
 * a folder to delete, on destruction or before move assignment takes another.
 */
#include "base/TempFolder.h"

#include <utility>

#include "base/FileSystem.h"

namespace velmora::base {

Result<TempFolder> TempFolder::Create() {
  Result<std::string> path = fs::CreatePrivateFolder(fs::SystemTempFolder(), "velmora-");
  if (!path) return Failure{path.Why()};
  return TempFolder(std::move(path).Value());
}

// A plain move would leave the source's string unspecified; it must be empty, or its destructor
// could delete this folder.
TempFolder::TempFolder(TempFolder&& other) noexcept : path_(std::exchange(other.path_, {})) {}

TempFolder& TempFolder::operator=(TempFolder&& other) noexcept {
  if (this != &other) {
    Remove();
    path_ = std::exchange(other.path_, {});
  }
  return *this;
}

TempFolder::~TempFolder() { Remove(); }

void TempFolder::Remove() noexcept {
  if (!path_.empty()) fs::RemoveTree(std::exchange(path_, {}));
}

std::string TempFolder::File(const std::string& name) const { return path_ + fs::kSeparator + name; }

}  // namespace velmora::base
