/*
 * Gives tests folders of their own on disk and helpers to write, read and await files there. Text
 * paths go through PathOf before a file is opened. A ScratchFolder makes its folder when
 * constructed and removes it when destroyed, so its files are usable only while it lives.
 */
#include "Files.h"

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

namespace velmora::test {

namespace {

long ProcessId() {
#ifdef _WIN32
  return static_cast<long>(_getpid());
#else
  return static_cast<long>(::getpid());
#endif
}

}  // namespace

std::filesystem::path PathOf(const std::string& utf8) {
  // The filesystem library reads char8_t text as UTF-8, while plain char text would be taken in
  // the platform's narrow encoding.
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8Of(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

ScratchFolder::ScratchFolder(std::string_view label) {
  // Test programs run side by side, and some make several folders at once: the process id and a
  // count keep the names apart, and a name already taken is passed over.
  static std::atomic<int> counter{0};
  const std::filesystem::path temp = std::filesystem::temp_directory_path();
  const std::string stem = "velmora-" + std::string(label) + "-" + std::to_string(ProcessId()) + "-";
  do {
    // create_directory returns false for a folder that already exists, which moves on to the next
    // number; other failures throw.
    path_ = temp / PathOf(stem + std::to_string(++counter));
  } while (!std::filesystem::create_directory(path_));
}

ScratchFolder::~ScratchFolder() {
  // The overload with an error code reports a failed removal there instead of throwing out of the
  // destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(PathOf(path), std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteWholeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(PathOf(path), std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream in(PathOf(path));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string WaitForFile(const std::string& path, int limitMs) {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    std::ifstream in(PathOf(path), std::ios::binary);
    if (in) {
      std::ostringstream all;
      all << in.rdbuf();
      return all.str();
    }
    // Checked after the attempt to open, so a limit of 0 still looks once.
    if (MillisecondsSince(start) >= limitMs) return "(no file)";
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

long long MillisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace velmora::test
