/*
 * Turns the argument list into an Options value and holds the help text. ParseOptions walks the
 * arguments once, left to right, and hands their values to small parsers that take a whole string
 * or refuse it. A parser that refuses only returns false; ParseOptions then puts the reason in
 * `error` and gives up at once. Options that are not given leave their fields as a fresh Options
 * has them. A single-valued option given twice keeps the later value, while --installed,
 * --crash-on-start and --exits-on-start gather entries.
 */
#include "Options.h"

#include "Socket.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string_view>

namespace velmora::devicesim {

// A const at namespace scope is private to its source file by default; the extern declaration in
// Options.h is what lets other files link to this one. The raw string keeps quotes and line breaks
// as typed and ends at the first closing parenthesis directly followed by a double quote, so the
// text must not hold that pair. The defaults named in it are set elsewhere and have to be kept in
// step by hand.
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

The device's state at start (installs are judged against it as Android does; see below):
  --installed PKG:VERSIONCODE[:SIGNER]
                           PKG is installed, with app data; SIGNER as the record names signers
                           (default "unsigned"); repeatable
  --min-target-sdk N       refuse APKs that target an SDK below N unless installed with
                           --bypass-low-target-sdk-block (Android 14)
  --free-space SIZE        refuse APKs bigger than SIZE bytes (suffix K, M or G: powers of 1024)
  --require-signatures     refuse unsigned APKs (by default they install)
  --crash-on-start PKG:EXCEPTION
                           PKG's app crashes as soon as it starts: EXCEPTION (split off at the
                           first colon, e.g. "java.lang.IllegalStateException: boom") is thrown
                           in its activity's onCreate; repeatable
  --exits-on-start PKG     PKG's app finishes itself as soon as it starts; repeatable

The device's hardware and build, as getprop tells them:
  --abis LIST              comma-separated ABIs, preferred first (default
                           x86_64,x86,arm64-v8a,armeabi-v7a): ro.product.cpu.abi (the first),
                           ro.product.cpu.abilist, and its 64-bit and 32-bit parts
                           ro.product.cpu.abilist64 and ro.product.cpu.abilist32
  --density DPI            ro.sf.lcd_density (default 420)
  --locale TAG             persist.sys.locale and ro.product.locale (default en-US)
  --sdk N                  ro.build.version.sdk, and ro.build.version.release the release that
                           level shipped as (default 29, release 10)

Booting, counted from the start (seconds may have decimals):
  --offline-seconds S      handshakes wait unanswered for S seconds: adb lists the device offline
  --boot-seconds S         sys.boot_completed is unset for S seconds, then 1; until then pm, am
                           and cmd package/activity answer "cmd: Can't find service: ..." (default 0)
  --never-boot             sys.boot_completed stays unset
  --boot-pending-value V   what getprop sys.boot_completed prints before boot (default: nothing)

Installs: an incoming APK's manifest is read with aapt (package, android:versionCode,
targetSdkVersion or else minSdkVersion, application android:testOnly) and its signer judged:
"cert:" and the SHA-256 of the first certificate of META-INF/*.RSA|DSA|EC, else the first line of
META-INF/VELMORA.SIG, else "unsigned". Failures, in the order checked:
  INSTALL_FAILED_INSUFFICIENT_STORAGE      the APK is bigger than --free-space
  INSTALL_PARSE_FAILED_NOT_APK             aapt finds no manifest package
  INSTALL_FAILED_VERSION_DOWNGRADE         lower version code than the installed copy, no -d
  INSTALL_PARSE_FAILED_NO_CERTIFICATES     unsigned, with --require-signatures
  INSTALL_FAILED_TEST_ONLY                 test-only, no -t
  INSTALL_FAILED_DEPRECATED_SDK_VERSION    target below --min-target-sdk, no bypass option
  INSTALL_FAILED_UPDATE_INCOMPATIBLE       another signer than the installed copy's
A replaced package keeps its app data; a new one has none; uninstall (pm uninstall, cmd package
uninstall) removes both, or answers "Failure [not installed for 0]".

Install sessions, as adb install-multiple drives them through pm or cmd package (abb's package
too): install-create [OPTIONS] answers "Success: created install session [N]" (N counts up with
the APKs received); install-write -S SIZE N NAME - stages the SIZE bytes that follow as NAME
(again under a name replaces it; a file pushed to the device may stand in place of "-") and
answers "Success: streamed SIZE bytes"; install-commit N installs the staged APKs as one package
and answers "Success" or "Failure [...]"; install-abandon N drops them. A commit or an abandon
ends the session. -p, --multi-package, --staged and --apex are not simulated. An APK's split name
is its manifest's split attribute; without one it is the base. At commit the APKs are checked
first, one by one in the order written, as Android's PackageInstallerSession does:
  INSTALL_PARSE_FAILED_NOT_APK             aapt finds no manifest package
  INSTALL_PARSE_FAILED_NO_CERTIFICATES     unsigned, with --require-signatures
  INSTALL_FAILED_INVALID_APK               "Split NAME was defined multiple times" (NAME "null": a
                                           second base); "PATH package P inconsistent with Q",
                                           "PATH version code V inconsistent with W" or "PATH
                                           signatures are inconsistent": unlike the first APK
                                           (PATH: /data/app/vmdlN.tmp/NAME)
then the set as a whole:
  INSTALL_FAILED_INVALID_APK               "Full install must include a base package"
  INSTALL_FAILED_MISSING_SPLIT             "Missing split for PKG": the base requires splits
                                           (application android:isSplitRequired) and has none
then the base as a single APK above, with the size of the whole set. A refused set changes
nothing; a committed one replaces every APK of the package (and a single APK a package of
several). pm path lists base.apk and a split_NAME.apk for each split.

Apps: am start of an activity the package declares starts the app's process (PIDs count up from
10000; a running app keeps its process); it runs until am force-stop, an update or an uninstall
stops the app. An app marked to crash or exit at start gets its answer from am start as any other,
and its process ends at once; a crash adds AndroidRuntime's "FATAL EXCEPTION: main" entry, with
the process's PID, to the crash buffer (--crash-on-start wins over --exits-on-start). The shell
also answers:
  pidof NAME...            the PIDs of the running processes of those names on one line; none:
                           nothing, status 1
  date +%s                 the host's time in seconds since the epoch
  logcat -b crash -d [-v epoch]
                           the crash buffer in logcat's threadtime (local time) or epoch form;
                           nothing while it is empty

Record lines, appended as things happen (fields separated by single spaces; "-" for unknown):
  connect                                 a handshake was answered
  auth                                    an AUTH token was sent (--unauthorized)
  open SERVICE                            adb opened a service (NULs shown as spaces)
  push DEVICE_PATH SIZE                   a file arrived through sync:
  install-options OPTION...|-             an APK arrived, or a session was committed, with these
                                          install options
  install PACKAGE SIZE SHA256 SAVED_PATH  it was installed
  install-failed PACKAGE SIZE SHA256 SAVED_PATH CODE
                                          it was refused with CODE (INSTALL_FAILED_...)
  session-write SESSION NAME SIZE SHA256 SAVED_PATH
                                          an APK was staged in install session SESSION as NAME
  session-install SESSION PACKAGE SIZE    the session's APKs, SIZE bytes in all, were installed
  session-failed SESSION PACKAGE SIZE CODE
                                          its commit was refused with CODE (PACKAGE: the first
                                          APK's)
  session-abandoned SESSION               it was abandoned
  installed PACKAGE VERSIONCODE SIGNER data|no-data
                                          the package as the device now holds it (at start for
                                          --installed, and after every install)
  splits PACKAGE base[,SPLIT...]          the APKs a session left the package with, the splits
                                          by name in order (after its installed line)
  uninstalled PACKAGE                     it was removed with its data
  start GIVEN_COMPONENT ok|missing PACKAGE/FULL.CLASS
  crash PACKAGE PID                       the app crashed as it started (--crash-on-start)
  exit PACKAGE PID                        the app finished itself as it started (--exits-on-start)
  stall SIZE                              a streamed install's bytes all arrived; no answer follows
)";

namespace {

// The width of Number sets the range: as a std::uint16_t "65535" is taken and "65536" refused, and
// unsigned types refuse "-1". from_chars ignores the locale and accepts no leading space or plus
// sign.
template <typename Number>
bool ParseNumber(const std::string& text, Number& value) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The second test refuses trailing text: "80x" parses as 80 without an error, but stops one
  // character early. `value` already holds 80 by then, so callers must not use it after false.
  return error == std::errc() && end == text.data() + text.size();
}

// Reads decimal seconds and stores whole milliseconds; `value` is written only on success.
bool ParseSeconds(const std::string& text, std::chrono::milliseconds& value) {
  double seconds = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  // from_chars also reads "nan" and "inf". NaN fails every comparison, so it is caught by the
  // negated `>=` where `seconds < 0` would let it through; infinity falls to the upper limit. That
  // limit also keeps the product below within the range of long long.
  if (error != std::errc() || end != text.data() + text.size() || !(seconds >= 0) || seconds > 1e6) {
    return false;
  }
  // The cast cuts off the fraction, so adding 0.5 rounds to the nearest millisecond: 0.0016
  // becomes 1.6, then 2.1, then 2.
  value = std::chrono::milliseconds(static_cast<long long>(seconds * 1000 + 0.5));
  return true;
}

// `text` is taken by value because the unit suffix is cut off before the digits are parsed.
bool ParseByteSize(std::string text, std::uint64_t& value) {
  constexpr std::string_view kUnits = "KMG";
  std::uint64_t unit = 1;
  // back() must not be called on an empty string, hence the test first. A last character outside
  // kUnits, a lower-case k for instance, stays in the text and makes ParseNumber refuse it.
  if (std::size_t at = text.empty() ? std::string::npos : kUnits.find(text.back()); at != std::string::npos) {
    // The position in kUnits gives the power of 1024: for "2M", `at` is 1, the unit is 1 << 20 =
    // 1048576 and the result 2097152.
    unit = std::uint64_t{1} << (10 * (at + 1));
    text.pop_back();
  }
  // The limit is tested by division before multiplying, as an unsigned product would wrap round
  // silently. With G the largest number accepted is 17179869183. A lone "K" leaves an empty string
  // here, which is no number.
  if (!ParseNumber(text, value) || value > UINT64_MAX / unit) {
    return false;
  }
  value *= unit;
  return true;
}

// PKG:VERSIONCODE[:SIGNER]; the signer may hold colons itself ("cert:HEX").
bool ParseInstalled(const std::string& text, InstalledPackage& package) {
  // For "a.b:7:cert:AB", `first` is 3 and `second` is 5, so the name is "a.b", the code "7" and
  // the signer all the rest, "cert:AB".
  std::size_t first = text.find(':');
  if (first == std::string::npos || first == 0) {
    return false;
  }
  std::size_t second = text.find(':', first + 1);
  package.name = text.substr(0, first);
  // Without a second colon the code runs to the end of the text. "a.b:" gives an empty code, which
  // ParseNumber refuses.
  const std::string code = text.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
  if (!ParseNumber(code, package.versionCode)) {
    return false;
  }
  // With no signer part the field keeps the value the InstalledPackage came with. "a.b:7:" does
  // have one, an empty one, and is refused by the last test.
  if (second != std::string::npos) {
    package.signer = text.substr(second + 1);
  }
  // Record lines separate their fields by single spaces, so a signer holding one would shift the
  // fields after it.
  return !package.signer.empty() && package.signer.find(' ') == std::string::npos;
}

// PKG:EXCEPTION; the exception's own text may hold colons and spaces.
bool ParseCrashOnStart(const std::string& text, std::string& package, std::string& exception) {
  std::size_t colon = text.find(':');
  // Both sides must have text: ":boom" and "a.b:" are refused.
  if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) {
    return false;
  }
  package = text.substr(0, colon);
  // Only the first colon splits, so "a.b:java.lang.Error: boom" keeps "java.lang.Error: boom"
  // whole.
  exception = text.substr(colon + 1);
  return package.find_first_of(" \t") == std::string::npos;
}

// ABI names and locale tags are words of letters, digits and `extra`.
bool IsWord(const std::string& text, std::string_view extra) {
  // all_of is true for an empty range, so emptiness needs its own test. The ranges are spelled out
  // to accept ASCII only, whatever the locale.
  return !text.empty() && std::all_of(text.begin(), text.end(), [&](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           extra.find(c) != std::string_view::npos;
  });
}

// A comma-separated list of ABIs, none empty.
bool ParseAbis(const std::string& text, std::vector<std::string>& abis) {
  // The list given replaces what `abis` held, such as defaults, and is not added to it. After a
  // failure `abis` holds the words up to and including the bad one.
  abis.clear();
  std::size_t start = 0;
  for (;;) {
    std::size_t comma = text.find(',', start);
    // For "x86_64,x86" the first comma is at 6, which gives "x86_64"; the next search starts at 7,
    // finds no comma and takes the rest, "x86".
    abis.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    // Checking each word as it is cut also refuses doubled and trailing commas: after "x86," the
    // search starts at the end of the text and yields an empty word.
    if (!IsWord(abis.back(), "-_")) {
      return false;
    }
    if (comma == std::string::npos) {
      return true;
    }
    start = comma + 1;
  }
}

// Cannot fail: empty entries are skipped where ParseAbis would refuse them, so "cmd,,abb_exec"
// gives two features and an empty list gives none.
std::vector<std::string> SplitFeatures(const std::string& list) {
  std::vector<std::string> features;
  // Only the whole list "none" has this meaning; in "none,cmd" it would be a feature of that name.
  if (list == "none") {
    return features;
  }
  std::size_t start = 0;
  // `start` may equal the size after a trailing comma; substr then returns an empty string rather
  // than throwing.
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

// Returns a value with `error` untouched, or nullopt with the reason in `error`. Nothing parsed
// before a failure reaches the caller.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error) {
  Options options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // A copy, because "--name=value" is cut down to its name below while args[i] stays whole.
    std::string name = args[i];
    std::optional<std::string> inlineValue;
    // Splits at the first equals sign, so "--model=a=b" gives the name "--model" and the value
    // "a=b". Arguments without leading dashes are left whole and end up as unknown options.
    if (std::size_t equals = name.find('='); name.rfind("--", 0) == 0 && equals != std::string::npos) {
      inlineValue = name.substr(equals + 1);
      name.resize(equals);
    }
    // Fetches the current option's value, from after the equals sign or from the next argument. In
    // the second form it moves `i` on, so a branch must call it at most once per option, and flags
    // must not call it or they would swallow the option that follows.
    auto value = [&]() -> std::optional<std::string> {
      if (inlineValue) {
        return inlineValue;
      }
      if (i + 1 < args.size()) {
        // The next argument is taken whatever it looks like: in "--port --verbose" the port's
        // value is "--verbose", which then fails as a number.
        return args[++i];
      }
      error = name + " needs a value";
      return std::nullopt;
    };
    // Shared by the two options that take a port. The std::uint16_t makes ParseNumber refuse
    // anything above 65535.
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
      // Parsing goes on after this, so a bad option later on still makes the call fail.
      options.help = true;
    } else if (name == "--verbose") {
      options.verbose = true;
    } else if (name == "--offline") {
      // --offline and --unauthorized set the same field, so the last of them on the command line
      // decides.
      options.behaviour = Behaviour::Offline;
    } else if (name == "--unauthorized") {
      options.behaviour = Behaviour::Unauthorized;
    } else if (name == "--refuse-starts") {
      options.device.refuseStarts = true;
    } else if (name == "--stall-installs") {
      options.device.stallInstalls = true;
    } else if (name == "--require-signatures") {
      options.device.requireSignatures = true;
    } else if (name == "--never-boot") {
      // An empty bootAfter stands for never. A later --boot-seconds fills it again through
      // emplace(), so here too the last option wins.
      options.device.bootAfter.reset();
    } else if (name == "--offline-seconds" || name == "--boot-seconds") {
      std::optional<std::string> text = value();
      std::chrono::milliseconds time{};
      if (!text || !ParseSeconds(*text, time)) {
        // When the value is missing, value() has already explained that in `error`, and this keeps
        // its message. Only a value that is present but unusable gets a new one. The branches
        // below use the same pattern.
        error = text ? name + ": not a number of seconds: " + *text : error;
        return std::nullopt;
      }
      (name == "--offline-seconds" ? options.device.offlineFor : options.device.bootAfter.emplace()) = time;
    } else if (name == "--installed") {
      std::optional<std::string> text = value();
      InstalledPackage package;
      if (!text || !ParseInstalled(*text, package)) {
        error = text ? "--installed: not PACKAGE:VERSIONCODE[:SIGNER]: " + *text : error;
        return std::nullopt;
      }
      // Entries are kept in the order given, and a package named twice is not looked for here.
      options.device.installed.push_back(std::move(package));
    } else if (name == "--crash-on-start") {
      std::optional<std::string> text = value();
      std::string package;
      std::string exception;
      if (!text || !ParseCrashOnStart(*text, package, exception)) {
        error = text ? "--crash-on-start: not PACKAGE:EXCEPTION: " + *text : error;
        return std::nullopt;
      }
      // Naming a package again replaces its exception.
      options.device.crashOnStart[package] = exception;
    } else if (name == "--exits-on-start") {
      std::optional<std::string> text = value();
      // A name with a blank or tab could never be told apart from two fields in a record line.
      // --crash-on-start applies the same rule to its package.
      if (!text || text->empty() || text->find_first_of(" \t") != std::string::npos) {
        error = text ? "--exits-on-start: not a package name: " + *text : error;
        return std::nullopt;
      }
      options.device.exitsOnStart.insert(*text);
    } else if (name == "--min-target-sdk") {
      std::optional<std::string> text = value();
      int level = 0;
      if (!text || !ParseNumber(*text, level)) {
        error = text ? "--min-target-sdk: not a number: " + *text : error;
        return std::nullopt;
      }
      options.device.minTargetSdk = level;
    } else if (name == "--abis") {
      std::optional<std::string> text = value();
      // ParseAbis writes straight into the options, dropping the default list even when it fails;
      // the whole Options is discarded in that case.
      if (!text || !ParseAbis(*text, options.device.abis)) {
        error = text ? "--abis: not a comma-separated list of ABIs: " + *text : error;
        return std::nullopt;
      }
    } else if (name == "--density" || name == "--sdk") {
      std::optional<std::string> text = value();
      int number = 0;
      // Both numbers share one check, so zero and negative values are refused for either.
      if (!text || !ParseNumber(*text, number) || number <= 0) {
        error = text ? name + ": not a positive number: " + *text : error;
        return std::nullopt;
      }
      (name == "--density" ? options.device.density : options.device.sdk) = number;
    } else if (name == "--locale") {
      std::optional<std::string> text = value();
      // The shape is all that is checked: "en-US" passes, and so does any other run of letters,
      // digits and hyphens, while "en_US" is refused.
      if (!text || !IsWord(*text, "-")) {
        error = text ? "--locale: not a language tag such as en-US: " + *text : error;
        return std::nullopt;
      }
      options.device.locale = *text;
    } else if (name == "--free-space") {
      std::optional<std::string> text = value();
      std::uint64_t bytes = 0;
      if (!text || !ParseByteSize(*text, bytes)) {
        error = text ? "--free-space: not a size: " + *text : error;
        return std::nullopt;
      }
      options.device.freeSpace = bytes;
    } else if (name == "--boot-pending-value") {
      std::optional<std::string> text = value();
      // Any text will do here, even an empty one, so only a missing value fails.
      if (!text) {
        return std::nullopt;
      }
      options.device.bootPendingValue = *text;
    } else if (name == "--port") {
      if (!port(options.port)) {
        return std::nullopt;
      }
    } else if (name == "--register-emulator") {
      // Parsed into a plain number first because registerWithServer is optional: it must stay
      // empty unless a valid port was given.
      std::uint16_t server = 0;
      if (!port(server)) {
        return std::nullopt;
      }
      options.registerWithServer = server;
    } else if (name == "--exit-after-seconds") {
      std::optional<std::string> text = value();
      unsigned seconds = 0;
      // Whole seconds only, unlike the boot options: "1.5" stops at the point and is refused.
      if (!text || !ParseNumber(*text, seconds)) {
        error = text ? "--exit-after-seconds: not a number: " + *text : error;
        return std::nullopt;
      }
      options.exitAfterSeconds = seconds;
    } else if (name == "--features" || name == "--apk-dir" || name == "--record" || name == "--install-failure" ||
               name == "--aapt" || name == "--product-name" || name == "--model" || name == "--device") {
      // These options take free text, so they share one fetch of the value and one failure. A name
      // added to the condition above needs its own branch below, or its value lands in deviceName
      // through the final else.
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
      // Shows the argument as typed, including any "=value" part that was cut from `name`.
      error = "unknown option: " + args[i];
      return std::nullopt;
    }
  }
  // Tested after the loop so that only the last --port counts. Port 0, which asks for a free one,
  // lies below the range and passes. The message spells the range out, so it must change along
  // with the constants. The port for --register-emulator is not held to this rule, as it belongs
  // to the adb server.
  if (options.port >= kEmulatorScanFirst && options.port <= kEmulatorScanLast) {
    error = "port " + std::to_string(options.port) +
            " is refused: adb servers take anything listening on 5555-5585 as an emulator";
    return std::nullopt;
  }
  return options;
}

}  // namespace velmora::devicesim
