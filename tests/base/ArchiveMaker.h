#pragma once
// Zip archives made at test time with libzip, as bytes, and the damage the tests do to them.

#include <cstdint>
#include <string>
#include <vector>

namespace velmora::base::contract {

enum class Method { Store, Deflate };

struct Member {
  std::string name;  // UTF-8; a folder's ends with '/'
  std::string data;
  Method method = Method::Deflate;
};

// The archive of `members`, in their order, their names marked UTF-8.
std::string MakeArchive(const std::vector<Member>& members);

// `archive` (as MakeArchive makes it) with its first entry stated to be `size` bytes unpacked, in
// its local header and in the central directory alike.
std::string WithFirstSizeStated(std::string archive, std::uint32_t size);

// `archive` with the first byte of its first entry's data changed.
std::string WithFirstDataByte(std::string archive, char byte);

}  // namespace velmora::base::contract
