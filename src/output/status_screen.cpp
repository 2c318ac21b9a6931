// The status display of the user pass. Rows and columns are 1-based on the 80 x 25
// console. In colour mode every part has its own PC colour; in monochrome mode (/N) only
// the intensity bit changes, so the display reads on any monitor.
#include "output/status_screen.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "run/report.h"
#include "run/texts.h"

namespace output {
namespace {

// PC colour numbers; above 15 the low four bits are the colour and blink is set.
constexpr int kCyan = 3;
constexpr int kLightBlue = 9;
constexpr int kLightGreen = 10;
constexpr int kLightCyan = 11;
constexpr int kLightRed = 12;
constexpr int kLightMagenta = 13;
constexpr int kYellow = 14;
constexpr int kWhite = 15;
constexpr int kBlinkingLightRed = 128 + kLightRed;

constexpr int kRecordCountRow = 16;
// "Users on " and " : " around the system name.
constexpr int kUsersOnFrame = 12;
// Room kept on row 16 for a record count of up to ten digits: a longer system name is
// cut on the screen so that neither it nor the count runs over into the rows below.
constexpr std::size_t kMaxShownSystemName =
    platform::Screen::kColumns - kUsersOnFrame - 10;
// The status line runs from column 41 to the end of row 2.
constexpr std::size_t kStatusTextRoom = 40;

const std::string kBlankStatusText(32, ' ');
const std::string kBlankName(37, ' ');
const std::string kSevenBlanks(7, ' ');

void Colour(run::Run& run, int number) {
  if (!run.options.mono) run.plat.TheConsole().SetColour(number);
}

void WriteAt(platform::Console& console, int column, int row, std::string_view text) {
  console.MoveTo(column, row);
  console.Write(text);
}

std::string_view ShownSystemName(const run::Run& run) {
  std::string_view name = run.config.systemName;
  return name.substr(0, kMaxShownSystemName);
}

void DrawBanner(run::Run& run) {
  platform::Console& console = run.plat.TheConsole();
  Colour(run, kYellow);
  console.Write(std::string(run::kReportMarker) + std::string(run::kTitleText) +
                std::string(run::kVersionText));
  console.LineEnd();
  console.Write(std::string(run::kReportMarker) + std::string(run::kContactText));
  console.LineEnd();
  if (run.options.boardNo == 0) {
    Colour(run, kBlinkingLightRed);
    console.Write(">> No Message Board Allocated <<");
    Colour(run, kYellow);
  }
  console.MoveTo(1, kRecordCountRow);
  console.Write("Users on " + std::string(ShownSystemName(run)) + " : ");
  console.LineEnd();
}

void DrawMailShotMark(run::Run& run) {
  platform::Console& console = run.plat.TheConsole();
  console.MoveTo(41, 3);
  if (run.options.mono) {
    console.HighIntensity();
  } else {
    console.SetColour(kCyan);
  }
  console.Write("MailShot Mode");
  if (run.options.mono) console.LowIntensity();
}

void DrawLabels(run::Run& run) {
  platform::Console& console = run.plat.TheConsole();
  Colour(run, kLightMagenta);
  console.MoveTo(1, 6);
  if (run.options.mailShot) {
    console.Write("MailShot Messages : ");
    console.LineEnd();
  } else {
    for (std::string_view label :
         {"Adjusted Accounts : ", "Pending Renewals  : ", "Security Lowered  : "}) {
      console.Write(label);
      console.LineEnd();
    }
  }

  Colour(run, kLightGreen);
  console.MoveTo(1, 12);
  for (std::string_view label :
       {"Total Downloaded  : ", "Total Uploaded    : ", "Up/Down Ratio k   : "}) {
    console.Write(label);
    console.LineEnd();
  }
  WriteAt(console, 40, 12, "Total Downloads   : ");
  WriteAt(console, 40, 13, "Total Uploads     : ");
  WriteAt(console, 40, 14, "Up/Down Ratio #   : ");
  WriteAt(console, 41, 4, std::string(38, '-'));
  WriteAt(console, 31, 5, "Name     : ");
  WriteAt(console, 31, 6, "City     : ");
  WriteAt(console, 31, 7, "Security : ");
  WriteAt(console, 31, 8, "Credits  : ");
  WriteAt(console, 31, 9, "Flags    :   A         B          C         D");

  Colour(run, kLightCyan);
  WriteAt(console, 41, 10, "--------  --------  --------  --------");
}

const char* StateText(const run::Run& run, std::int16_t credit, int& colour) {
  if (credit == 0) {
    colour = kLightRed;
    return "Security Lowered       ";
  }
  if (credit <= run.options.warnDays) {
    colour = kYellow;
    return "User Warned            ";
  }
  colour = kWhite;
  return "User In Credit         ";
}

}  // namespace

void DrawStatusScreen(run::Run& run) {
  platform::Console& console = run.plat.TheConsole();
  run::HideCursor(run);
  console.SetDirectVideo(run.options.directVideo);
  console.Clear();
  DrawBanner(run);
  if (run.options.mailShot) DrawMailShotMark(run);
  DrawLabels(run);
}

void ShowRunningTotals(run::Run& run) {
  platform::Console& console = run.plat.TheConsole();
  const accounting::RunTotals& t = run.totals;
  int countColumn = static_cast<int>(ShownSystemName(run).size()) + kUsersOnFrame + 1;
  WriteAt(console, countColumn, kRecordCountRow, std::to_string(t.usersRead - 1));
  if (run.options.mailShot) {
    WriteAt(console, 21, 6, std::to_string(t.pendingRenewals));
  } else {
    WriteAt(console, 21, 6, std::to_string(t.adjusted));
    WriteAt(console, 21, 7, std::to_string(t.pendingRenewals));
    WriteAt(console, 21, 8, std::to_string(t.lowered));
  }
  WriteAt(console, 21, 12, std::to_string(t.totalDownloadKb) + "k");
  WriteAt(console, 21, 13, std::to_string(t.totalUploadKb) + "k");
  WriteAt(console, 21, 14, RatioText(t.totalDownloadKb, t.totalUploadKb));
  WriteAt(console, 60, 12, std::to_string(t.totalDownloads));
  WriteAt(console, 60, 13, std::to_string(t.totalUploads));
  WriteAt(console, 60, 14, RatioText(t.totalDownloads, t.totalUploads));
}

void ShowLastUser(run::Run& run) {
  platform::Console& console = run.plat.TheConsole();
  const bbs::UserRecord& user = run.record;
  bool mono = run.options.mono;

  if (mono) console.HighIntensity();
  console.MoveTo(41, 2);
  Colour(run, kLightBlue);
  console.Write(std::string_view(run.statusText).substr(0, kStatusTextRoom));
  if (!run.options.mailShot) {
    console.MoveTo(41, 3);
    int colour = kWhite;
    const char* state = StateText(run, user.credit, colour);
    Colour(run, colour);
    console.Write(state);
  }
  if (mono) {
    console.NormalIntensity();
  } else {
    console.SetColour(kLightCyan);
  }
  run.statusText = kBlankStatusText;

  WriteAt(console, 42, 5, kBlankName);
  WriteAt(console, 42, 5, user.name);
  WriteAt(console, 42, 6, kBlankName);
  WriteAt(console, 42, 6, user.city);
  WriteAt(console, 42, 7, std::to_string(user.security) + kSevenBlanks);
  WriteAt(console, 42, 8, std::to_string(user.credit) + kSevenBlanks);
  WriteAt(console, 41, 10, FlagsText(user));
}

std::string FlagsText(const bbs::UserRecord& record) {
  std::string text;
  text.reserve(40);
  for (std::uint8_t group : record.flags) {
    for (int bit = 1; bit <= 8; ++bit) {
      text.push_back((group & (1u << (bit - 1))) != 0 ? 'X' : '-');
    }
    text += "  ";
  }
  return text;
}

std::string RatioText(std::int32_t a, std::int32_t b) {
  if (b == 0) return "0%   ";
  // In 64 bits: doubling the remainder, and the lowest sum over -1, would overflow 32.
  std::int64_t num = a, den = b;
  std::int64_t quotient = num / den;
  std::int64_t remainder = num % den;
  if (2 * (remainder < 0 ? -remainder : remainder) >= (den < 0 ? -den : den)) {
    quotient += ((num < 0) == (den < 0)) ? 1 : -1;
  }
  return std::to_string(quotient) + "%   ";
}

}  // namespace output
