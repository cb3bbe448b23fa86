#include "base/FileSystem.h"

namespace velmora::base::fs {

Failure Sentence(std::string_view action, std::string_view path, const SystemError& error) {
  std::string why = "cannot " + std::string(action) + " " + std::string(path) + ": ";
  switch (error.problem) {
    case Problem::Exists: why += "something by that name is there already"; break;
    case Problem::Missing: why += "there is no such file or folder"; break;
    case Problem::Denied: why += "permission denied"; break;
    case Problem::Full: why += "the disk is full"; break;
    case Problem::Other: why += error.detail; break;
  }
  return {why};
}

}  // namespace velmora::base::fs
