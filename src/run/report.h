// Operator reports: the banner, the body of marker lines in groups, the error beep, the
// closing of what is open, and the exit. Also the cursor hiding of the status screen.
#pragma once

#include <string>
#include <vector>

#include "run/run.h"

namespace run {

enum class Closing { kNothing, kUserFile, kUserFileAndMessageBase };

// Groups of line texts; every text begins with a blank.
using ReportBody = std::vector<std::vector<std::string>>;

// Writes an empty line, the marker with title and version, and an empty line.
void WriteReportBanner(Run& run);
// Banner, body (each group followed by one empty line), ErrorBeep, closing, EndRun.
[[noreturn]] void ReportAndExit(Run& run, int code, const ReportBody& body, Closing closing);
// 2000 Hz for 80 ms, then 600 Hz for 150 ms.
void ErrorBeep(Run& run);
// Hides the console cursor, keeping its shape for RestoreCursor.
void HideCursor(Run& run);
// Gives the cursor back the shape HideCursor kept and clears cursorHidden.
void RestoreCursor(Run& run);

}  // namespace run
