#pragma once
// The APKs staged in one install session, checked as Android's package installer checks them when
// the session is committed, before the device's own rules (PackageInstallerSession's
// validateApkInstallLocked and assertApkConsistentLocked, Android 10): each APK is parsed, no split
// name comes twice, every APK has the first one's package, version code and signer, one of them is
// the base, and a base that requires splits has some.

#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "Manifest.h"

namespace velmora::devicesim {

struct StagedApk {
  std::string path;  // where Android stages it: /data/app/vmdlSESSION.tmp/NAME
  PackageInfo info;  // an empty name: no manifest could be read
  std::string signer;
};

struct SetVerdict {
  std::string failure;           // Android's "CODE: detail"; empty when the set is whole
  std::size_t base = 0;          // the base APK's index, when whole
  std::set<std::string> splits;  // the splits' names, when whole
};

// `apks` in the order Android lists them. Unsigned APKs are refused only when `requireSignatures`.
SetVerdict JudgeInstallSet(const std::vector<StagedApk>& apks, bool requireSignatures);

}  // namespace velmora::devicesim
