// The program's fixed banner texts (code page 437).
#pragma once

#include <string_view>

namespace bbs {

inline constexpr std::string_view kReportMarker = "\xFE";
inline constexpr std::string_view kVersionText = "v1.1 ";
// Begins and ends with a blank; with the marker and the version at most 40 characters.
inline constexpr std::string_view kTitleText = " Tolvane subscription accounting ";
// Begins with a blank; with the marker at most 40 characters.
inline constexpr std::string_view kContactText = " Help and manual: man tolvane";

// The status screen gives each banner line 40 columns.
static_assert(kReportMarker.size() + kTitleText.size() + kVersionText.size() <= 40);
static_assert(kReportMarker.size() + kContactText.size() <= 40);
static_assert(kTitleText.front() == ' ' && kTitleText.back() == ' ');
static_assert(kContactText.front() == ' ');

}  // namespace bbs
