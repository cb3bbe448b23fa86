#pragma once
// Who makes the program and where users reach them: shown by the main window's link labels.

#include <string_view>

namespace velmora::app {

inline constexpr std::string_view kProgramCaption = "Velmora 1.0";
inline constexpr std::string_view kAuthorCredit = "By Tavrin";
inline constexpr std::string_view kAuthorAddress = "tavrin@velmora.dev";
inline constexpr std::string_view kSiteHost = "velmora.dev";
inline constexpr std::string_view kSiteAddress = "https://velmora.dev/";

}  // namespace velmora::app
