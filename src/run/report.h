// Operator reports: the banner, the body of marker lines in groups and the error beep.
#pragma once

#include "platform/ending.h"
#include "platform/platform.h"

namespace run {

// Writes an empty line, the marker with title and version, and an empty line.
bool WriteReportBanner(platform::Console& console);
// Banner, then each group followed by one empty line, then the error beep; false when
// the console failed.
bool WriteReport(platform::Platform& platform, const platform::ReportBody& body);
// 2000 Hz for 80 ms, then 600 Hz for 150 ms.
void ErrorBeep(platform::Platform& platform);

}  // namespace run
