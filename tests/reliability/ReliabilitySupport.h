#pragma once
// Shared by the reliability tests: this process's children, the canary that an injected command
// would create, and misbehaving stand-ins for the SDK's tools.

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "SimulatedWorld.h"

namespace velmora::reliability {

struct ChildProcess {
  int pid = 0;
  char state = '?';  // as /proc reports it: 'Z' for a zombie
  std::string program;
};

// The processes whose parent is this process, running or ended but not reaped.
inline std::vector<ChildProcess> Children() {
  std::vector<ChildProcess> found;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return found;
  const std::string self = std::to_string(::getpid());
  while (const dirent* entry = ::readdir(proc)) {
    const std::string pid = entry->d_name;
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream statFile("/proc/" + pid + "/stat");
    std::string stat((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
    // "PID (COMM) STATE PPID ...": the command name may hold spaces and parentheses.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 4 > stat.size()) continue;
    const char state = stat[close + 2];
    const std::size_t ppidAt = close + 4;
    const std::string ppid = stat.substr(ppidAt, stat.find(' ', ppidAt) - ppidAt);
    if (ppid != self) continue;
    std::error_code error;
    const std::string program = std::filesystem::read_symlink("/proc/" + pid + "/exe", error).string();
    found.push_back({std::stoi(pid), state, program});
  }
  ::closedir(proc);
  return found;
}

// The children of this process that run `program` (zombies included, whatever they ran).
inline std::vector<ChildProcess> ChildrenRunning(const std::string& program) {
  std::vector<ChildProcess> found;
  for (const ChildProcess& child : Children()) {
    if (child.state == 'Z' || child.program == program) found.push_back(child);
  }
  return found;
}

// The file that every hostile text in these tests asks a shell to create, relative to the folder a
// shell would run in.
inline const std::string kCanary = "velmora-canary";

// The folders where an injected command would have left the canary: the current folder, HOME
// (scratch), and the world's scratch folder; the paths of canaries found.
inline std::vector<std::string> CanariesFound(const e2e::SimulatedWorld& world,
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

// The scripted child program (tools/testprogs), named by the environment variable VELMORA_TESTCHILD.
inline std::string TestChild() {
  const char* path = std::getenv("VELMORA_TESTCHILD");
  return path != nullptr ? path : "";
}

// Puts the scripted child in the world's platform-tools under `tool`'s name, in place of the real
// tool, and has it play a stand-in there: its scripts and the call log lie beside it. Returns its
// path there.
inline std::string UseStandIn(const e2e::SimulatedWorld& world, const std::string& tool) {
  const std::string folder = world.SdkRoot() + "platform-tools";
  const std::string path = folder + "/" + tool;
  std::filesystem::remove(path);
  std::filesystem::create_symlink(TestChild(), path);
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
