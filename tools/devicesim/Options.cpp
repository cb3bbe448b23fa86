#include "Options.h"

#include <charconv>

namespace velmora::devicesim {

const char* const kUsage = R"(usage: velmora-devicesim [options]
A simulated Android device for adb, on 127.0.0.1. Prints "port N" first, then serves until
SIGTERM or SIGINT.
  --port N                 port to listen on; 0 (default) takes a free one; 5555-5585 refused
  --features LIST          comma-separated features to announce, e.g. cmd,shell_v2,abb_exec;
                           "none" (default) for none
  --apk-dir DIR            keep every received APK in DIR
  --record FILE            append one line per event to FILE
  --install-failure TEXT   answer every install with "Failure [TEXT]"
  --refuse-starts          answer every am start as Android does for a class that does not exist
  --stall-installs         take every streamed install's bytes, then never answer (for tests that
                           break the link while adb waits)
  --aapt PATH              aapt that reads received manifests (default: aapt in PATH)
  --product-name NAME, --model NAME, --device NAME
                           what the handshake tells adb about the device
  --offline                accept connections, never answer the handshake
  --unauthorized           answer the handshake with AUTH, never accept a key
  --register-emulator PORT ask the adb server on PORT to take this device as emulator-(port-1)
  --exit-after-seconds N   end by itself after N seconds
  --verbose                trace handshakes and services on standard error

Record lines, appended as things happen (fields separated by single spaces; "-" for unknown):
  connect                                 a handshake was answered
  auth                                    an AUTH token was sent (--unauthorized)
  open SERVICE                            adb opened a service (NULs shown as spaces)
  push DEVICE_PATH SIZE                   a file arrived through sync:
  install PACKAGE SIZE SHA256 SAVED_PATH  an APK was installed
  install-failed PACKAGE SIZE SHA256 SAVED_PATH
  start GIVEN_COMPONENT ok|missing PACKAGE/FULL.CLASS
  uninstall PACKAGE
  stall SIZE                              a streamed install's bytes all arrived; no answer follows
)";

namespace {

// adb servers take whatever listens in this range as an emulator.
constexpr unsigned kEmulatorScanFirst = 5555;
constexpr unsigned kEmulatorScanLast = 5585;

template <typename Number>
bool ParseNumber(const std::string& text, Number& value) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

std::vector<std::string> SplitFeatures(const std::string& list) {
  std::vector<std::string> features;
  if (list == "none") {
    return features;
  }
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t comma = list.find(',', start);
    std::string feature = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (!feature.empty()) {
      features.push_back(feature);
    }
    if (comma == std::string::npos) {
      break;
    }
    start = comma + 1;
  }
  return features;
}

}  // namespace

std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error) {
  Options options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::optional<std::string> inlineValue;
    if (std::size_t equals = name.find('='); name.rfind("--", 0) == 0 && equals != std::string::npos) {
      inlineValue = name.substr(equals + 1);
      name.resize(equals);
    }
    auto value = [&]() -> std::optional<std::string> {
      if (inlineValue) {
        return inlineValue;
      }
      if (i + 1 < args.size()) {
        return args[++i];
      }
      error = name + " needs a value";
      return std::nullopt;
    };
    auto port = [&](std::uint16_t& out) -> bool {
      std::optional<std::string> text = value();
      if (!text) {
        return false;
      }
      if (!ParseNumber(*text, out)) {
        error = name + ": not a port number: " + *text;
        return false;
      }
      return true;
    };

    if (name == "--help" || name == "-h") {
      options.help = true;
    } else if (name == "--verbose") {
      options.verbose = true;
    } else if (name == "--offline") {
      options.behaviour = Behaviour::Offline;
    } else if (name == "--unauthorized") {
      options.behaviour = Behaviour::Unauthorized;
    } else if (name == "--refuse-starts") {
      options.device.refuseStarts = true;
    } else if (name == "--stall-installs") {
      options.device.stallInstalls = true;
    } else if (name == "--port") {
      if (!port(options.port)) {
        return std::nullopt;
      }
    } else if (name == "--register-emulator") {
      std::uint16_t server = 0;
      if (!port(server)) {
        return std::nullopt;
      }
      options.registerWithServer = server;
    } else if (name == "--exit-after-seconds") {
      std::optional<std::string> text = value();
      unsigned seconds = 0;
      if (!text || !ParseNumber(*text, seconds)) {
        error = text ? "--exit-after-seconds: not a number: " + *text : error;
        return std::nullopt;
      }
      options.exitAfterSeconds = seconds;
    } else if (name == "--features" || name == "--apk-dir" || name == "--record" || name == "--install-failure" ||
               name == "--aapt" || name == "--product-name" || name == "--model" || name == "--device") {
      std::optional<std::string> text = value();
      if (!text) {
        return std::nullopt;
      }
      if (name == "--features") {
        options.device.features = SplitFeatures(*text);
      } else if (name == "--apk-dir") {
        options.device.apkDir = *text;
      } else if (name == "--record") {
        options.device.recordPath = *text;
      } else if (name == "--install-failure") {
        options.device.installFailure = *text;
      } else if (name == "--aapt") {
        options.device.aaptPath = *text;
      } else if (name == "--product-name") {
        options.device.productName = *text;
      } else if (name == "--model") {
        options.device.model = *text;
      } else {
        options.device.deviceName = *text;
      }
    } else {
      error = "unknown option: " + args[i];
      return std::nullopt;
    }
  }
  if (options.port >= kEmulatorScanFirst && options.port <= kEmulatorScanLast) {
    error = "port " + std::to_string(options.port) +
            " is refused: adb servers take anything listening on 5555-5585 as an emulator";
    return std::nullopt;
  }
  return options;
}

}  // namespace velmora::devicesim
