// The status display of the user pass. Rows and columns are 1-based on the 80 x 25
// console. In colour mode every part has its own PC colour; in monochrome mode (/N) only
// the intensity bit changes, so the display reads on any monitor.
#include "output/status_screen.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "output/screen_field.h"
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

const std::string kBlankStatusText(32, ' ');
// The name and city fields are 37 columns wide, from column 42.
constexpr std::size_t kBoxField = 37;
// The blanks after a security level or credit erase the digits of a longer one.
constexpr std::string_view kBoxNumberTail = "       ";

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

// The figures and the box of the display, held back while the console would not show
// them yet; the console draws them right before it next shows or changes the screen.
struct StatusScreenState {
  Field count, figure6, figure7, figure8, downloadKb, uploadKb, kbRatio, downloads, uploads,
      fileRatio;
  Field status, state, name, city, security, credit, flags;
  bool waiting = false;  // some field holds what the screen does not show yet

  void Draw(platform::Console& console) {
    if (!waiting) return;
    waiting = false;
    for (Field* f : {&count, &figure6, &figure7, &figure8, &downloadKb, &uploadKb, &kbRatio,
                     &downloads, &uploads, &fileRatio, &status, &state, &name, &city, &security,
                     &credit, &flags}) {
      f->Draw(console);
    }
  }
};

namespace {

void StartHeldDrawing(run::Run& run) {
  auto state = std::make_shared<StatusScreenState>();
  StatusScreenState& s = *state;
  s.count.PlaceNumber(static_cast<int>(ShownSystemName(run).size()) + kUsersOnFrame + 1,
                      kRecordCountRow, "");
  s.figure6.PlaceNumber(21, 6, "");
  s.figure7.PlaceNumber(21, 7, "");
  s.figure8.PlaceNumber(21, 8, "");
  s.downloadKb.PlaceNumber(21, 12, "k");
  s.uploadKb.PlaceNumber(21, 13, "k");
  s.kbRatio.PlaceNumber(21, 14, kRatioTail);
  s.downloads.PlaceNumber(60, 12, "");
  s.uploads.PlaceNumber(60, 13, "");
  s.fileRatio.PlaceNumber(60, 14, kRatioTail);
  // Padded to the longest notice text, so a shorter one leaves nothing of a longer one.
  s.status.PlaceText(41, 2, kBlankStatusText.size());
  s.state.PlaceText(41, 3, 0);
  s.name.PlaceText(42, 5, kBoxField);
  s.city.PlaceText(42, 6, kBoxField);
  s.security.PlaceNumber(42, 7, kBoxNumberTail);
  s.credit.PlaceNumber(42, 8, kBoxNumberTail);
  s.flags.PlaceFlags(41, 10);
  platform::Console& console = run.plat.TheConsole();
  console.SetBeforeUpdate([state, &console] { state->Draw(console); });
  run.statusScreen = std::move(state);
}

StatusScreenState& HeldDrawing(run::Run& run) {
  if (!run.statusScreen) StartHeldDrawing(run);
  return *run.statusScreen;
}

// The cursor where writing the field's latest text leaves it: past column 80 it wraps.
void MoveAfter(platform::Console& console, const Field& field) {
  if (field.End() > platform::Screen::kColumns) {
    console.MoveTo(1, field.Row() + 1);
  } else {
    console.MoveTo(field.End(), field.Row());
  }
}

// The writes of a field when the console shows them at once; the field follows.
[[gnu::noinline]] void WriteNumber(platform::Console& console, Field& field, std::int64_t number,
                                   std::uint8_t attribute) {
  WriteAt(console, field.Column(), field.Row(), Text().Add(number).Add(field.Tail()).View());
  field.ShownNumber(number, attribute);
}

[[gnu::noinline]] void WriteText(platform::Console& console, Field& field, std::string_view text) {
  WriteAt(console, field.Column(), field.Row(), Text().Add(text).PadTo(field.Width()).View());
  field.ShownText(text, console.Attribute());
}

void WriteFlags(platform::Console& console, Field& field, const std::array<std::uint8_t, 4>& flags) {
  char text[kFlagsTextLength];
  FillFlagsText(flags, text);
  WriteAt(console, field.Column(), field.Row(), std::string_view(text, sizeof text));
  field.ShownFlags(flags, console.Attribute());
}

}  // namespace

void DrawStatusScreen(run::Run& run) {
  platform::Console& console = run.plat.TheConsole();
  run::HideCursor(run);
  console.SetDirectVideo(run.options.directVideo);
  console.SetMonochrome(run.options.mono);
  console.Clear();
  DrawBanner(run);
  if (run.options.mailShot) DrawMailShotMark(run);
  DrawLabels(run);
  StartHeldDrawing(run);
}

// Each figure is written at once when the console would show it now, and otherwise kept
// for the console's next update: a large pass shows the same figures for a fraction of
// the work.
void ShowRunningTotals(run::Run& run) {
  platform::Console& console = run.plat.TheConsole();
  StatusScreenState& s = HeldDrawing(run);
  const accounting::RunTotals& t = run.totals;
  const std::uint8_t attribute = console.Attribute();
  const std::int64_t kbRatio = Ratio(t.totalDownloadKb, t.totalUploadKb);
  const std::int64_t fileRatio = Ratio(t.totalDownloads, t.totalUploads);
  const bool due = console.UpdateDue();
  auto show = [&](Field& field, std::int64_t number) {
    if (due) {
      WriteNumber(console, field, number, attribute);
    } else {
      field.HoldNumber(number, attribute);
    }
  };
  show(s.count, std::int64_t{t.usersRead} - 1);
  if (run.options.mailShot) {
    show(s.figure6, t.pendingRenewals);
  } else {
    show(s.figure6, t.adjusted);
    show(s.figure7, t.pendingRenewals);
    show(s.figure8, t.lowered);
  }
  show(s.downloadKb, t.totalDownloadKb);
  show(s.uploadKb, t.totalUploadKb);
  show(s.kbRatio, kbRatio);
  show(s.downloads, t.totalDownloads);
  show(s.uploads, t.totalUploads);
  show(s.fileRatio, fileRatio);
  if (!due) {
    s.waiting = true;
    MoveAfter(console, s.fileRatio);
  }
}

// Like the figures, the box is written at once or kept for the console's next update;
// the attributes change on the console either way, as the rest of the run sees them.
void ShowLastUser(run::Run& run) {
  platform::Console& console = run.plat.TheConsole();
  StatusScreenState& s = HeldDrawing(run);
  const bbs::UserRecord& user = run.record;
  const bool mono = run.options.mono;
  const bool due = console.UpdateDue();
  auto show = [&](Field& field, std::string_view text) {
    if (due) {
      WriteText(console, field, text);
    } else {
      field.HoldText(text, console.Attribute());
    }
  };
  auto showNumber = [&](Field& field, std::int64_t number) {
    if (due) {
      WriteNumber(console, field, number, console.Attribute());
    } else {
      field.HoldNumber(number, console.Attribute());
    }
  };

  if (mono) console.HighIntensity();
  if (!mono) console.SetColour(kLightBlue);
  show(s.status, std::string_view(run.statusText).substr(0, kFieldRoom));
  if (!run.options.mailShot) {
    int colour = kWhite;
    const char* state = StateText(run, user.credit, colour);
    if (!mono) console.SetColour(colour);
    show(s.state, state);
  }
  if (mono) {
    console.NormalIntensity();
  } else {
    console.SetColour(kLightCyan);
  }
  run.statusText = kBlankStatusText;

  // The blanks behind a name or city erase what a longer one before it left.
  show(s.name, user.name);
  show(s.city, user.city);
  showNumber(s.security, user.security);
  showNumber(s.credit, user.credit);
  if (due) {
    WriteFlags(console, s.flags, user.flags);
  } else {
    s.flags.HoldFlags(user.flags, console.Attribute());
    s.waiting = true;
    MoveAfter(console, s.flags);
  }
}

std::string FlagsText(const bbs::UserRecord& record) {
  std::string text(kFlagsTextLength, ' ');
  FillFlagsText(record.flags, text.data());
  return text;
}

std::string RatioText(std::int32_t a, std::int32_t b) {
  return std::string(AddRatio(Text(), a, b).View());
}

}  // namespace output
