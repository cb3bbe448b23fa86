#pragma once
// Test APKs, built at test time with the real aapt against Debian's framework-res.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmora::test {

// framework-res.apk: VELMORA_FRAMEWORK_RES, or Debian's.
std::string FrameworkRes();
// Why APKs cannot be built here (aapt or framework-res missing), or empty.
std::string ApkToolsUnavailable();

// What a test APK's manifest declares: one launcher activity.
struct TestApk {
  std::string package = "com.example.e2e";
  std::string activity = ".MainActivity";
  std::string alias;                            // a launcher alias of the activity, in place of its own filter
  std::optional<std::int64_t> versionCode = 1;  // none: no attribute (Android then reads 0)
  bool testOnly = false;                        // application android:testOnly="true"
  bool splitRequired = false;                   // application android:isSplitRequired="true"
  std::optional<int> targetSdk;                 // none: no uses-sdk element (Android then reads target 1)
  std::string more;                             // more elements inside <application>, as XML
  std::string signer;                           // a stand-in signer's name (see SignApk); empty: unsigned
};

std::string LauncherManifest(const TestApk& testApk);
// The launcher activity .MainActivity in `package`, no version code.
std::string LauncherManifest(const std::string& package);

// What a split APK's manifest declares: the package and version it belongs to, its split name
// (config.arm64_v8a, config.xxhdpi, config.de ...), and an application without code.
struct TestSplit {
  std::string package = "com.example.e2e";
  std::string split = "config.arm64_v8a";
  std::optional<std::int64_t> versionCode = 1;  // none: no attribute
  std::string signer;                           // a stand-in signer's name (see SignApk); empty: unsigned
};

std::string SplitManifest(const TestSplit& testSplit);

// Builds the APK `apk` from `manifest`, written beside it as AndroidManifest.xml (so one APK a
// folder), with `aaptOptions` added to aapt's. False, with aapt's answer in *answer, when aapt
// refuses.
bool BuildApk(const std::string& apk, const std::string& manifest, const std::vector<std::string>& aaptOptions = {},
              std::string* answer = nullptr);
// The APK `testApk` describes, signed by its stand-in signer if it names one.
bool BuildApk(const std::string& apk, const TestApk& testApk);
// The split APK `testSplit` describes, signed likewise.
bool BuildApk(const std::string& apk, const TestSplit& testSplit);

// Adds the file `entry` holding `content` to `apk` (deflated, unless `aaptOptions` say otherwise).
bool AddToApk(const std::string& apk, const std::string& entry, const std::string& content,
              const std::vector<std::string>& aaptOptions = {});
// Puts the stand-in signature META-INF/VELMORA.SIG naming `signer` in `apk`, in place of any other.
bool SignApk(const std::string& apk, const std::string& signer);

}  // namespace velmora::test
