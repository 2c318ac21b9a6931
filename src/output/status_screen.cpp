// The status display of the user pass. Rows and columns are 1-based on the 80 x 25
// console. In colour mode every part has its own PC colour; in monochrome mode (/N) only
// the intensity bit changes, so the display reads on any monitor.
#include "output/status_screen.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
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
// The name and city fields are 37 columns wide, from column 42.
constexpr std::size_t kBoxField = 37;
constexpr std::size_t kFlagsTextLength = 40;

// The box and the figures are redrawn for every record of a large file: their texts are
// built in place, without allocating.
class Text {
 public:
  Text& Add(std::string_view s) {
    std::size_t n = std::min(s.size(), sizeof buffer_ - size_);
    std::memcpy(buffer_ + size_, s.data(), n);
    size_ += n;
    return *this;
  }
  Text& Add(std::int64_t number) {
    auto result = std::to_chars(buffer_ + size_, buffer_ + sizeof buffer_, number);
    size_ = static_cast<std::size_t>(result.ptr - buffer_);
    return *this;
  }
  Text& PadTo(std::size_t length) {
    while (size_ < length && size_ < sizeof buffer_) buffer_[size_++] = ' ';
    return *this;
  }
  std::string_view View() const { return {buffer_, size_}; }

 private:
  char buffer_[96];
  std::size_t size_ = 0;
};

// A / B rounded to the nearest whole number, halves away from zero, and "%   ".
Text AddRatio(Text text, std::int32_t a, std::int32_t b) {
  if (b == 0) return text.Add("0%   ");
  // In 64 bits: doubling the remainder, and the lowest sum over -1, would overflow 32.
  std::int64_t num = a, den = b;
  std::int64_t quotient = num / den;
  std::int64_t remainder = num % den;
  if (2 * (remainder < 0 ? -remainder : remainder) >= (den < 0 ? -den : den)) {
    quotient += ((num < 0) == (den < 0)) ? 1 : -1;
  }
  return text.Add(quotient).Add("%   ");
}

void FillFlagsText(const bbs::UserRecord& record, char* out) {
  for (std::uint8_t group : record.flags) {
    for (int bit = 1; bit <= 8; ++bit) *out++ = (group & (1u << (bit - 1))) != 0 ? 'X' : '-';
    *out++ = ' ';
    *out++ = ' ';
  }
}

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
  WriteAt(console, countColumn, kRecordCountRow, Text().Add(std::int64_t{t.usersRead} - 1).View());
  if (run.options.mailShot) {
    WriteAt(console, 21, 6, Text().Add(t.pendingRenewals).View());
  } else {
    WriteAt(console, 21, 6, Text().Add(t.adjusted).View());
    WriteAt(console, 21, 7, Text().Add(t.pendingRenewals).View());
    WriteAt(console, 21, 8, Text().Add(t.lowered).View());
  }
  WriteAt(console, 21, 12, Text().Add(t.totalDownloadKb).Add("k").View());
  WriteAt(console, 21, 13, Text().Add(t.totalUploadKb).Add("k").View());
  WriteAt(console, 21, 14, AddRatio(Text(), t.totalDownloadKb, t.totalUploadKb).View());
  WriteAt(console, 60, 12, Text().Add(t.totalDownloads).View());
  WriteAt(console, 60, 13, Text().Add(t.totalUploads).View());
  WriteAt(console, 60, 14, AddRatio(Text(), t.totalDownloads, t.totalUploads).View());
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

  // The blanks behind a name or city erase what a longer one before it left.
  WriteAt(console, 42, 5, Text().Add(user.name).PadTo(kBoxField).View());
  WriteAt(console, 42, 6, Text().Add(user.city).PadTo(kBoxField).View());
  WriteAt(console, 42, 7, Text().Add(user.security).Add("       ").View());
  WriteAt(console, 42, 8, Text().Add(user.credit).Add("       ").View());
  char flags[kFlagsTextLength];
  FillFlagsText(user, flags);
  WriteAt(console, 41, 10, std::string_view(flags, sizeof flags));
}

std::string FlagsText(const bbs::UserRecord& record) {
  std::string text(kFlagsTextLength, ' ');
  FillFlagsText(record, text.data());
  return text;
}

std::string RatioText(std::int32_t a, std::int32_t b) {
  return std::string(AddRatio(Text(), a, b).View());
}

}  // namespace output
