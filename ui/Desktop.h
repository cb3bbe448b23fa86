#pragma once
// Handing an address to the desktop's default handler (mail program, browser).

#include <string>

namespace velmora::ui {

// Opens `address` ("mailto:...", "https://...") with the handler the user chose for its scheme,
// without a shell. Returns whether a handler took it.
bool OpenAddress(const std::string& address);

}  // namespace velmora::ui
