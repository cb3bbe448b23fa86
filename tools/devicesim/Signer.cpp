#include "Signer.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "Sha256.h"
#include "Zip.h"

namespace velmora::devicesim {

namespace {

constexpr std::size_t kLargestSignatureFile = 1 << 20;

struct Tlv {
  unsigned char tag = 0;
  std::string_view content;
  std::string_view whole;  // tag, length and content
};

// Takes one DER element off the front of `in`. Indefinite lengths (BER) are not DER: refused.
std::optional<Tlv> TakeTlv(std::string_view& in) {
  if (in.size() < 2) {
    return std::nullopt;
  }
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(in[at]); };
  std::size_t header = 2;
  std::size_t length = byte(1);
  // Below 0x80 the byte is the length itself. Otherwise its low seven bits count the length bytes
  // that follow: 82 01 0A announces two bytes, which give a length of 266 and a header of 4.
  if (length & 0x80) {
    const std::size_t octets = length & 0x7F;
    if (octets == 0 || octets > 4 || in.size() < 2 + octets) {
      return std::nullopt;
    }
    length = 0;
    for (std::size_t i = 0; i < octets; ++i) {
      length = length << 8 | byte(2 + i);
    }
    header += octets;
  }
  // The checks above guarantee that `header` is at most in.size(), so this subtraction cannot wrap
  // around.
  if (in.size() - header < length) {
    return std::nullopt;
  }
  Tlv tlv{byte(0), in.substr(header, length), in.substr(0, header + length)};
  in.remove_prefix(header + length);
  return tlv;
}

// An element with another tag is consumed all the same, so a failed call cannot be repeated on the
// same view to try a second tag.
std::optional<Tlv> TakeTagged(std::string_view& in, unsigned char tag) {
  std::optional<Tlv> tlv = TakeTlv(in);
  return tlv && tlv->tag == tag ? tlv : std::nullopt;
}

bool IsSignatureBlock(std::string_view name) {
  constexpr std::string_view kFolder = "META-INF/";
  if (name.substr(0, kFolder.size()) != kFolder || name.find('/', kFolder.size()) != std::string_view::npos) {
    return false;
  }
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) {
    return false;
  }
  // The extension is compared without regard to case, the folder name exactly.
  std::string extension(name.substr(dot + 1));
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return extension == "RSA" || extension == "DSA" || extension == "EC";
}

std::optional<std::string> StandInName(std::string_view content) {
  std::string_view line = content.substr(0, content.find('\n'));
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
    line.remove_suffix(1);
  }
  const bool valid = !line.empty() && std::all_of(line.begin(), line.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '.' || c == '_' || c == '-' || c == ':';
  });
  return valid ? std::optional<std::string>(line) : std::nullopt;
}

}  // namespace

std::optional<std::string_view> FirstCertificate(std::string_view pkcs7) {
  // ContentInfo { contentType, [0] EXPLICIT SignedData { version, digestAlgorithms,
  // encapContentInfo, [0] IMPLICIT certificates OPTIONAL, ... } }
  constexpr std::string_view kSignedDataOid = "\x2A\x86\x48\x86\xF7\x0D\x01\x07\x02";
  std::optional<Tlv> info = TakeTagged(pkcs7, 0x30);
  if (!info) {
    return std::nullopt;
  }
  std::optional<Tlv> type = TakeTagged(info->content, 0x06);
  std::optional<Tlv> explicitContent = TakeTagged(info->content, 0xA0);
  if (!type || type->content != kSignedDataOid || !explicitContent) {
    return std::nullopt;
  }
  std::optional<Tlv> signedData = TakeTagged(explicitContent->content, 0x30);
  // Steps over version, digestAlgorithms and encapContentInfo. Each call moves signedData->content
  // forward, and || runs them in field order.
  if (!signedData || !TakeTagged(signedData->content, 0x02) || !TakeTagged(signedData->content, 0x31) ||
      !TakeTagged(signedData->content, 0x30)) {
    return std::nullopt;
  }
  std::optional<Tlv> certificates = TakeTagged(signedData->content, 0xA0);
  if (!certificates) {
    return std::nullopt;
  }
  std::optional<Tlv> first = TakeTagged(certificates->content, 0x30);
  if (!first) {
    return std::nullopt;
  }
  // The element with its tag and length, because a certificate's fingerprint covers its full DER
  // encoding.
  return first->whole;
}

std::string JudgeSigner(const std::string& apkPath) {
  std::optional<ZipArchive> archive = ZipArchive::Open(apkPath);
  if (!archive) {
    return std::string(kUnsigned);
  }
  std::vector<const ZipArchive::Entry*> blocks;
  const ZipArchive::Entry* standIn = nullptr;
  for (const ZipArchive::Entry& entry : archive->Entries()) {
    if (IsSignatureBlock(entry.name)) {
      blocks.push_back(&entry);
    } else if (entry.name == kStandInSignature) {
      standIn = &entry;
    }
  }
  // Makes the choice independent of the order of entries in the archive: CERT.EC goes before
  // CERT.RSA.
  std::sort(blocks.begin(), blocks.end(), [](const auto* a, const auto* b) { return a->name < b->name; });
  if (!blocks.empty()) {
    std::optional<std::string> block = archive->Read(*blocks.front(), kLargestSignatureFile);
    if (!block) {
      return std::string(kUnsigned);
    }
    // A block whose certificate cannot be found still names its signer by its own bytes.
    std::optional<std::string_view> certificate = FirstCertificate(*block);
    Sha256 sha;
    sha.Update(certificate.value_or(*block));
    return "cert:" + sha.FinishHex();
  }
  if (standIn) {
    std::optional<std::string> content = archive->Read(*standIn, kLargestSignatureFile);
    std::optional<std::string> name = content ? StandInName(*content) : std::nullopt;
    if (name) {
      return *name;
    }
  }
  return std::string(kUnsigned);
}

}  // namespace velmora::devicesim
