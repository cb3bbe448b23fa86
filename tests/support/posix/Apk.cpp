/*
 * Writes Android manifests as text and has aapt pack them into APKs. The overloads that take a
 * description render its manifest, build through the overload that takes text, and sign the result
 * when a signer is named. A signature here is a plain entry added to the finished archive, so it
 * has to follow the build, which writes the APK anew. Build and add steps succeed when aapt exits
 * with 0.
 */
#include "Apk.h"

#include <cstdlib>
#include <filesystem>

#include "tests/support/Files.h"
#include "tests/support/posix/RunProgram.h"

namespace velmora::test {

namespace fs = std::filesystem;

namespace {

constexpr int kAaptTimeoutMs = 30000;

}  // namespace

std::string FrameworkRes() {
  const char* overridden = std::getenv("VELMORA_FRAMEWORK_RES");
  return overridden != nullptr ? overridden : "/usr/share/android-framework-res/framework-res.apk";
}

std::string ApkToolsUnavailable() {
  if (!InPath("aapt")) return "aapt is not installed";
  std::error_code error;
  // With an error code passed, a path that cannot be looked up counts as missing instead of
  // throwing.
  if (!fs::exists(FrameworkRes(), error)) return FrameworkRes() + " is missing (android-framework-res)";
  return {};
}

std::string LauncherManifest(const TestApk& testApk) {
  const std::string filter = R"(
      <intent-filter>
        <action android:name="android.intent.action.MAIN"/>
        <category android:name="android.intent.category.LAUNCHER"/>
      </intent-filter>)";
  std::string xml = R"(<?xml version="1.0" encoding="utf-8"?>
<manifest xmlns:android="http://schemas.android.com/apk/res/android" package=")" +
                    testApk.package + "\"";
  if (testApk.versionCode) xml += " android:versionCode=\"" + std::to_string(*testApk.versionCode) + "\"";
  xml += ">";
  if (testApk.targetSdk)
    xml += "\n  <uses-sdk android:targetSdkVersion=\"" + std::to_string(*testApk.targetSdk) + "\"/>";
  xml += "\n  <application android:label=\"Test\"";
  if (testApk.testOnly) xml += " android:testOnly=\"true\"";
  if (testApk.splitRequired) xml += " android:isSplitRequired=\"true\"";
  // The filter goes either here or on the alias below, so these two elements together give one
  // launcher entry.
  xml += ">\n    <activity android:name=\"" + testApk.activity + "\">" + (testApk.alias.empty() ? filter : "") +
         "\n    </activity>";
  if (!testApk.alias.empty()) {
    xml += "\n    <activity-alias android:name=\"" + testApk.alias + "\" android:targetActivity=\"" + testApk.activity +
           "\">" + filter + "\n    </activity-alias>";
  }
  if (!testApk.more.empty()) xml += "\n    " + testApk.more;
  return xml + "\n  </application>\n</manifest>\n";
}

std::string LauncherManifest(const std::string& package) {
  TestApk testApk;
  testApk.package = package;
  // A TestApk starts with version code 1, so it is cleared to leave the attribute out.
  testApk.versionCode.reset();
  return LauncherManifest(testApk);
}

std::string SplitManifest(const TestSplit& testSplit) {
  std::string xml = R"(<?xml version="1.0" encoding="utf-8"?>
<manifest xmlns:android="http://schemas.android.com/apk/res/android" package=")" +
                    testSplit.package + "\" split=\"" + testSplit.split + "\"";
  if (testSplit.versionCode) xml += " android:versionCode=\"" + std::to_string(*testSplit.versionCode) + "\"";
  return xml + ">\n  <application android:hasCode=\"false\"/>\n</manifest>\n";
}

bool BuildApk(const std::string& apk, const std::string& manifest, const std::vector<std::string>& aaptOptions,
              std::string* answer) {
  const fs::path folder = fs::path(apk).parent_path();
  fs::create_directories(folder);
  const std::string manifestPath = (folder / "AndroidManifest.xml").string();
  WriteWholeFile(manifestPath, manifest);
  std::vector<std::string> argv = {"aapt", "package", "-f", "-M", manifestPath, "-I", FrameworkRes(), "-F", apk};
  argv.insert(argv.end(), aaptOptions.begin(), aaptOptions.end());
  const RunResult built = Run(argv, {}, kAaptTimeoutMs);
  // Filled on success too, standard output first and standard error after it.
  if (answer != nullptr) *answer = built.All();
  return built.exitCode == 0;
}

bool BuildApk(const std::string& apk, const TestApk& testApk) {
  // Signing runs only once aapt has succeeded; with no signer, the build alone decides the result.
  return BuildApk(apk, LauncherManifest(testApk)) && (testApk.signer.empty() || SignApk(apk, testApk.signer));
}

bool BuildApk(const std::string& apk, const TestSplit& testSplit) {
  return BuildApk(apk, SplitManifest(testSplit)) && (testSplit.signer.empty() || SignApk(apk, testSplit.signer));
}

bool AddToApk(const std::string& apk, const std::string& entry, const std::string& content,
              const std::vector<std::string>& aaptOptions) {
  // aapt adds a file under the name it is given, relative to where it runs.
  const fs::path folder = apk + ".entry";
  // An entry such as META-INF/VELMORA.SIG has a folder of its own, which must exist before the
  // file is written.
  fs::create_directories((folder / entry).parent_path());
  WriteWholeFile((folder / entry).string(), content);
  std::vector<std::string> argv = {"aapt", "add"};
  argv.insert(argv.end(), aaptOptions.begin(), aaptOptions.end());
  // The entry stays relative to the folder passed to Run below. A relative `apk` would be looked
  // for in that folder too, so pass an absolute path.
  argv.insert(argv.end(), {apk, entry});
  const bool added = Run(argv, {}, kAaptTimeoutMs, folder.string()).exitCode == 0;
  std::error_code ignored;
  // A failed clean-up does not change the answer.
  fs::remove_all(folder, ignored);
  return added;
}

bool SignApk(const std::string& apk, const std::string& signer) {
  // The earlier signature goes first, so that the archive holds one. A fresh APK has none to
  // remove, so this result is not looked at.
  Run({"aapt", "remove", apk, "META-INF/VELMORA.SIG"}, {}, kAaptTimeoutMs);
  return AddToApk(apk, "META-INF/VELMORA.SIG", signer + "\n");
}

}  // namespace velmora::test
