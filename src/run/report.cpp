// Placeholder until the operator reports land.
#include "run/report.h"
namespace run {
void WriteReportBanner(Run&) {}
void ReportAndExit(Run& run, int code, const ReportBody&, Closing) { EndRun(run, code); }
void ErrorBeep(Run&) {}
void HideCursor(Run& run) { run.cursorHidden = true; }
void RestoreCursor(Run& run) { run.cursorHidden = false; }
}  // namespace run
