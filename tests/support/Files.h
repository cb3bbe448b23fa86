#pragma once
// Scratch folders and the files in them, the same on every platform: paths are UTF-8 text.

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::test {

// A path from UTF-8 text, whatever the platform's narrow encoding, and back.
std::filesystem::path PathOf(const std::string& utf8);
std::string Utf8Of(const std::filesystem::path& path);

// A new folder of its own below the temporary folder (TMPDIR on POSIX), named after `label`,
// removed with what it holds when it goes.
class ScratchFolder {
 public:
  explicit ScratchFolder(std::string_view label = "test");
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // Its path, UTF-8.
  std::string Text() const { return Utf8Of(path_); }
  // A path inside it, UTF-8.
  std::string File(const std::string& name) const { return Utf8Of(path_ / PathOf(name)); }

 private:
  std::filesystem::path path_;
};

// The whole of a file; "" when it cannot be read.
std::string ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::string& bytes);
// Its lines without their line breaks.
std::vector<std::string> ReadLines(const std::string& path);

// What the file holds once it has appeared, or "(no file)" after `limitMs`.
std::string WaitForFile(const std::string& path, int limitMs);

long long MillisecondsSince(std::chrono::steady_clock::time_point start);

}  // namespace velmora::test
