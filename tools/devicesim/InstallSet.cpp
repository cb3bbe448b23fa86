/*
 * Decides whether the APKs staged in one install session form a single installable package. One
 * pass over the list compares each APK with the first and returns at the first broken rule, so the
 * order of the checks decides which failure is reported. What concerns the set as a whole, a
 * missing base or missing required splits, can only be judged after that pass. No state is kept
 * between calls.
 */
#include "InstallSet.h"

#include <optional>

#include "Signer.h"

namespace velmora::devicesim {

namespace {

constexpr const char* kInvalid = "INSTALL_FAILED_INVALID_APK: ";

}  // namespace

SetVerdict JudgeInstallSet(const std::vector<StagedApk>& apks, bool requireSignatures) {
  SetVerdict verdict;
  if (apks.empty()) {
    verdict.failure = std::string(kInvalid) + "No packages staged";
    return verdict;
  }
  std::optional<std::size_t> base;
  for (std::size_t i = 0; i < apks.size(); ++i) {
    const StagedApk& apk = apks[i];
    const StagedApk& first = apks.front();
    // Parsing comes first, with the certificates.
    if (apk.info.name.empty()) {
      verdict.failure = "INSTALL_PARSE_FAILED_NOT_APK: Failed to parse " + apk.path + ": Failed to load asset path";
      return verdict;
    }
    if (requireSignatures && apk.signer == kUnsigned) {
      verdict.failure = "INSTALL_PARSE_FAILED_NO_CERTIFICATES: Failed to collect certificates from " + apk.path +
                        ": Attempt to get length of null array";
      return verdict;
    }
    const bool isBase = apk.info.split.empty();
    // For a split, insert both records the name and tells through `second` whether it was new. The
    // names of earlier splits therefore stay in the verdict when a later APK is refused.
    if (isBase ? base.has_value() : !verdict.splits.insert(apk.info.split).second) {
      // Java prints the base's missing split name as "null".
      verdict.failure =
          std::string(kInvalid) + "Split " + (isBase ? "null" : apk.info.split) + " was defined multiple times";
      return verdict;
    }
    // The first APK is compared with itself and passes. With version codes 7 and then 8, the
    // second APK fails as "version code 8 inconsistent with 7".
    if (apk.info.name != first.info.name) {
      verdict.failure = kInvalid + apk.path + " package " + apk.info.name + " inconsistent with " + first.info.name;
    } else if (apk.info.versionCode != first.info.versionCode) {
      verdict.failure = kInvalid + apk.path + " version code " + std::to_string(apk.info.versionCode) +
                        " inconsistent with " + std::to_string(first.info.versionCode);
    } else if (apk.signer != first.signer) {
      verdict.failure = kInvalid + apk.path + " signatures are inconsistent";
    }
    if (!verdict.failure.empty()) {
      return verdict;
    }
    if (isBase) {
      base = i;
    }
  }
  // An optional is tested because index 0 is a valid base.
  if (!base) {
    verdict.failure = std::string(kInvalid) + "Full install must include a base package";
    return verdict;
  }
  if (apks[*base].info.splitRequired && verdict.splits.empty()) {
    verdict.failure = "INSTALL_FAILED_MISSING_SPLIT: Missing split for " + apks[*base].info.name;
    return verdict;
  }
  verdict.base = *base;
  return verdict;
}

}  // namespace velmora::devicesim
