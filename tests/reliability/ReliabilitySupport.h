#pragma once
// Shared by the reliability tests: the canary that an injected command would create, and
// misbehaving stand-ins for the SDK's tools.

#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/support/ScriptedChild.h"
#include "tests/support/posix/SimulatedWorld.h"
#include "tests/support/qt/ProgramDriver.h"

namespace velmora::reliability {

namespace fs = std::filesystem;
namespace t = velmora::test;
using t::Device;
using t::ProgramRun;
using t::SimulatedWorld;

// The progress lines of a whole run, in order.
inline const std::string kAnalysing = "> Analysing APK file...";
inline const std::string kListing = "> Loading list of attached devices...";
inline const std::string kInstalling = "> Installing APK file...";
inline const std::string kLaunching = "> Launching application...";
inline const std::vector<std::string> kAllStages = {kAnalysing, kListing, kInstalling, kLaunching};

// `text` with the first `from` in it replaced by `to`.
inline std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  if (const std::size_t at = text.find(from); at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The file that every hostile text in these tests asks a shell to create, relative to the folder a
// shell would run in.
inline const std::string kCanary = "velmora-canary";

// The folders where an injected command would have left the canary: the current folder, HOME
// (scratch), and the world's scratch folder; the paths of canaries found.
inline std::vector<std::string> CanariesFound(const SimulatedWorld& world,
                                              std::initializer_list<std::string> more = {}) {
  std::vector<std::string> folders = {std::filesystem::current_path().string(), world.Scratch() + "/home",
                                      world.Scratch()};
  folders.insert(folders.end(), more.begin(), more.end());
  std::vector<std::string> found;
  for (const std::string& folder : folders) {
    std::error_code error;
    if (std::filesystem::exists(folder + "/" + kCanary, error)) found.push_back(folder + "/" + kCanary);
  }
  return found;
}

// Puts the scripted child in the world's platform-tools under `tool`'s name, in place of the real
// tool, and has it play a stand-in there: its scripts and the call log lie beside it. Returns its
// path there.
inline std::string UseStandIn(const SimulatedWorld& world, const std::string& tool) {
  const std::string folder = world.SdkRoot() + "platform-tools";
  const std::string path = folder + "/" + tool;
  std::filesystem::remove(path);
  fs::create_symlink(t::TestChild(), path);
  ::setenv("VELMORA_STANDIN_DIR", folder.c_str(), 1);
  return path;
}

// Writes the script the stand-in at `standIn` runs when called with `word` (empty: any call).
inline void WriteScript(const std::string& standIn, const std::string& word, const std::vector<std::string>& lines) {
  std::ofstream out(standIn + "." + (word.empty() ? std::string("script") : word), std::ios::binary);
  for (const std::string& line : lines) out << line << "\n";
}

// The calls of the stand-in at `standIn`, one line each: its arguments as the call log writes
// them, each in brackets (the program's own name left out).
inline std::vector<std::string> Calls(const std::string& standIn) {
  const std::filesystem::path path(standIn);
  const std::string own = "/" + path.filename().string() + "]";
  std::vector<std::string> lines;
  std::ifstream in(path.parent_path() / "calls");
  for (std::string line; std::getline(in, line);) {
    const std::size_t at = line.find(own);
    if (!line.starts_with("[") || at == std::string::npos) continue;
    const std::size_t after = at + own.size();
    lines.push_back(after < line.size() ? line.substr(after + 1) : "");
  }
  return lines;
}

}  // namespace velmora::reliability
