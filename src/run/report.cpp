/*
 * Puts operator reports on the console: MarkerLine prefixes every text with the report marker,
 * empty lines set the groups apart, and ErrorBeep closes with two tones. Single writes are not
 * checked; the functions that return a result ask Failure() after a stretch of output.
 */
#include "run/report.h"

#include <array>
#include <string>

#include "bbs/program_texts.h"

namespace run {
namespace {

void MarkerLine(platform::Console& console, std::string_view text) {
  std::string line(bbs::kReportMarker);
  line.append(text);
  console.Write(line);
  console.LineEnd();
}

}  // namespace

bool WriteReportBanner(platform::Console& console) {
  console.LineEnd();
  std::string title(bbs::kTitleText);
  title.append(bbs::kVersionText);
  MarkerLine(console, title);
  console.LineEnd();
  return console.Failure() == 0;
}

bool WriteReport(platform::Platform& platform, const platform::ReportBody& body) {
  platform::Console& console = platform.TheConsole();
  WriteReportBanner(console);
  // An empty group still costs one empty line; an empty body leaves just banner and beep.
  for (const std::vector<std::string>& group : body) {
    for (const std::string& text : group) MarkerLine(console, text);
    console.LineEnd();
  }
  // A failed console ends the report without the beep.
  if (console.Failure() != 0) return false;
  ErrorBeep(platform);
  return console.Failure() == 0;
}

void ErrorBeep(platform::Platform& platform) {
  // What the report says is on the screen before the operator hears it.
  platform.TheConsole().Flush();
  constexpr std::array<platform::Tone, 2> kTones{{{2000, 80}, {600, 150}}};
  platform.Sound(kTones);
}

}  // namespace run
