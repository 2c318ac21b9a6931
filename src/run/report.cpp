// Operator reports: banner, marker lines in groups, the two-tone beep, the closing of
// what is open at that moment, and the exit. Also the cursor hiding of the status screen.
#include "run/report.h"

#include <array>
#include <string>

#include "run/texts.h"

namespace run {
namespace {

void MarkerLine(platform::Console& console, std::string_view text) {
  std::string line(kReportMarker);
  line.append(text);
  console.Write(line);
  console.LineEnd();
}

// A close that fails is an unexpected failure like any other file operation.
void CloseIfOpen(Run& run, platform::File& file) {
  if (file == platform::kNoFile) return;
  platform::File closing = file;
  file = platform::kNoFile;
  if (!run.plat.Close(closing)) FailUnexpected(run);
}

void CloseFor(Run& run, Closing closing) {
  if (closing == Closing::kNothing) return;
  CloseIfOpen(run, run.usersBbs);
  if (closing == Closing::kUserFile) return;
  for (platform::File& file : run.messageFiles) CloseIfOpen(run, file);
}

}  // namespace

void WriteReportBanner(Run& run) {
  platform::Console& console = run.plat.TheConsole();
  console.LineEnd();
  std::string title(kTitleText);
  title.append(kVersionText);
  MarkerLine(console, title);
  console.LineEnd();
}

void ReportAndExit(Run& run, int code, const ReportBody& body, Closing closing) {
  WriteReportBanner(run);
  platform::Console& console = run.plat.TheConsole();
  for (const std::vector<std::string>& group : body) {
    for (const std::string& text : group) MarkerLine(console, text);
    console.LineEnd();
  }
  ErrorBeep(run);
  CloseFor(run, closing);
  EndRun(run, code);
}

void ErrorBeep(Run& run) {
  // What the report says is on the screen before the operator hears it.
  run.plat.TheConsole().Flush();
  constexpr std::array<platform::Tone, 2> kTones{{{2000, 80}, {600, 150}}};
  run.plat.Sound(kTones);
}

void HideCursor(Run& run) {
  platform::Console& console = run.plat.TheConsole();
  run.cursorHidden = true;
  run.savedCursorShape = console.GetCursorShape();
  console.SetCursorShape({platform::kCursorHiddenStart, run.savedCursorShape.end});
}

void RestoreCursor(Run& run) {
  run.cursorHidden = false;
  run.plat.TheConsole().SetCursorShape(run.savedCursorShape);
}

}  // namespace run
