#pragma once
// The program's icon as PNG bytes, made from app/velmora.png at build time.

#include <span>

namespace velmora::app {

extern const std::span<const unsigned char> kIconPng;

}  // namespace velmora::app
