#pragma once
// Who signed an APK, as the device compares it with the installed copy's signer. One word:
//   cert:HEX   the SHA-256 of the first certificate in the v1 signature block
//              (META-INF/*.RSA, *.DSA or *.EC; the first such entry by name), the digest that
//              `apksigner verify --print-certs` shows;
//   NAME       a test APK's stand-in: the first line of META-INF/VELMORA.SIG, when the APK has no
//              signature block (letters, digits and . _ - : only; anything else counts as none);
//   unsigned   neither. An APK signed only by the v2+ signing block (no META-INF signature) also
//              counts as unsigned here.

#include <optional>
#include <string>
#include <string_view>

namespace velmora::devicesim {

inline constexpr std::string_view kUnsigned = "unsigned";
inline constexpr std::string_view kStandInSignature = "META-INF/VELMORA.SIG";

std::string JudgeSigner(const std::string& apkPath);

// The DER bytes of the first certificate in a PKCS#7 SignedData block (DER), or nothing.
std::optional<std::string_view> FirstCertificate(std::string_view pkcs7);

}  // namespace velmora::devicesim
