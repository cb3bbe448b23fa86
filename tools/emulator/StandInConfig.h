#pragma once
// The stand-in emulator's settings: `key=value` lines of the file velmora-emulator.conf beside the
// program, then `--key=value` arguments, which come later and so win (a repeatable key adds).

#include <optional>
#include <string>
#include <vector>

namespace velmora::emulator {

struct StandInConfig {
  std::vector<std::string> avds;                // avd=NAME, repeatable: the -list-avds answer, in order
  std::vector<std::string> listPreamble;        // list-preamble=LINE, repeatable: printed first, verbatim
  std::string devicesim;                        // devicesim=PATH; else $VELMORA_DEVICESIM
  std::optional<unsigned> adbServerPort;        // adb-server-port=N; else $ANDROID_ADB_SERVER_PORT
  std::string stateDir;                         // state-dir=DIR; else the program's folder
  std::string offlineSeconds = "1";             // offline-seconds=S
  std::string bootSeconds = "3";                // boot-seconds=S|never
  std::optional<std::string> bootPendingValue;  // boot-pending-value=V
  std::optional<int> exitStatus;                // exit-status=N: -avd fails at once with N
  std::optional<unsigned> devicePort;           // device-port=N; else a free one
  unsigned exitAfterSeconds = 300;              // exit-after-seconds=N: the device's safety net
  std::vector<std::string> deviceOptions;       // device-options=ARGS (split at spaces), repeatable
};

// Applies one `key=value` setting; false with `error` set for an unknown key or a bad value.
bool ApplySetting(StandInConfig& config, const std::string& setting, std::string& error);

// Applies the lines of a settings file (blank lines and lines starting with # are skipped); a
// missing file is no error.
bool ApplyFile(StandInConfig& config, const std::string& path, std::string& error);

}  // namespace velmora::emulator
