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
#include "bbs/program_texts.h"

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

void WriteAt(platform::Console& console, int column, int row, std::string_view text) {
  console.MoveTo(column, row);
  console.Write(text);
}

std::string_view ShownSystemName(const ScreenSettings& settings) {
  std::string_view name = settings.systemName;
  return name.substr(0, kMaxShownSystemName);
}

// Colour mode only: monochrome leaves the attribute as it is.
void Colour(platform::Console& console, const ScreenSettings& settings, int number) {
  if (!settings.mono) console.SetColour(number);
}

void DrawBanner(platform::Console& console, const ScreenSettings& settings) {
  Colour(console, settings, kYellow);
  console.Write(std::string(bbs::kReportMarker) + std::string(bbs::kTitleText) +
                std::string(bbs::kVersionText));
  console.LineEnd();
  console.Write(std::string(bbs::kReportMarker) + std::string(bbs::kContactText));
  console.LineEnd();
  if (!settings.boardGiven) {
    Colour(console, settings, kBlinkingLightRed);
    console.Write(">> No Message Board Allocated <<");
    Colour(console, settings, kYellow);
  }
  console.MoveTo(1, kRecordCountRow);
  console.Write("Users on " + std::string(ShownSystemName(settings)) + " : ");
  console.LineEnd();
}

void DrawMailShotMark(platform::Console& console, const ScreenSettings& settings) {
  console.MoveTo(41, 3);
  if (settings.mono) {
    console.HighIntensity();
  } else {
    console.SetColour(kCyan);
  }
  console.Write("MailShot Mode");
  if (settings.mono) console.LowIntensity();
}

void DrawLabels(platform::Console& console, const ScreenSettings& settings) {
  Colour(console, settings, kLightMagenta);
  console.MoveTo(1, 6);
  if (settings.mailShot) {
    console.Write("MailShot Messages : ");
    console.LineEnd();
  } else {
    for (std::string_view label :
         {"Adjusted Accounts : ", "Pending Renewals  : ", "Security Lowered  : "}) {
      console.Write(label);
      console.LineEnd();
    }
  }

  Colour(console, settings, kLightGreen);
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

  Colour(console, settings, kLightCyan);
  WriteAt(console, 41, 10, "--------  --------  --------  --------");
}

const char* StateText(const ScreenSettings& settings, std::int32_t credit, int& colour) {
  if (credit == 0) {
    colour = kLightRed;
    return "Security Lowered       ";
  }
  if (credit <= settings.warnDays) {
    colour = kYellow;
    return "User Warned            ";
  }
  colour = kWhite;
  return "User In Credit         ";
}

}  // namespace

// The figures and the box of the display as their cells stand, some held back until the
// console next shows the screen.
struct HeldFields {
  Field count, adjustedOrMailShots, pendingRenewals, securityLowered, downloadKb, uploadKb,
      kbRatio, downloads, uploads, fileRatio;
  Field status, state, name, city, security, credit, flags;
  bool waiting = false;  // some field holds what the screen does not show yet

  explicit HeldFields(const ScreenSettings& settings) {
    count.PlaceNumber(static_cast<int>(ShownSystemName(settings).size()) + kUsersOnFrame + 1,
                      kRecordCountRow, "");
    adjustedOrMailShots.PlaceNumber(21, 6, "");
    pendingRenewals.PlaceNumber(21, 7, "");
    securityLowered.PlaceNumber(21, 8, "");
    downloadKb.PlaceNumber(21, 12, "k");
    uploadKb.PlaceNumber(21, 13, "k");
    kbRatio.PlaceNumber(21, 14, kRatioTail);
    downloads.PlaceNumber(60, 12, "");
    uploads.PlaceNumber(60, 13, "");
    fileRatio.PlaceNumber(60, 14, kRatioTail);
    // Padded to the longest notice text, so a shorter one leaves nothing of a longer one.
    status.PlaceText(41, 2, kBlankStatusText.size());
    state.PlaceText(41, 3, 0);
    name.PlaceText(42, 5, kBoxField);
    city.PlaceText(42, 6, kBoxField);
    security.PlaceNumber(42, 7, kBoxNumberTail);
    credit.PlaceNumber(42, 8, kBoxNumberTail);
    flags.PlaceFlags(41, 10);
  }

  void Draw(platform::Console& console) {
    if (!waiting) return;
    waiting = false;
    for (Field* f : {&count, &adjustedOrMailShots, &pendingRenewals, &securityLowered,
                     &downloadKb, &uploadKb, &kbRatio, &downloads, &uploads, &fileRatio,
                     &status, &state, &name, &city, &security, &credit, &flags}) {
      f->Draw(console);
    }
  }
};

namespace {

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

StatusScreen::StatusScreen(platform::Console& console, ScreenSettings settings)
    : console_(console), settings_(std::move(settings)) {}

StatusScreen::~StatusScreen() = default;

bool StatusScreen::Draw() {
  platform::Console& console = console_;
  cursorHidden_ = true;
  savedCursorShape_ = console.GetCursorShape();
  console.SetCursorShape({platform::kCursorHiddenStart, savedCursorShape_.end});
  console.SetDirectVideo(settings_.directVideo);
  console.SetMonochrome(settings_.mono);
  console.Clear();
  DrawBanner(console, settings_);
  if (settings_.mailShot) DrawMailShotMark(console, settings_);
  DrawLabels(console, settings_);
  held_ = std::make_unique<HeldFields>(settings_);
  return console.Failure() == 0;
}

bool StatusScreen::RestoreCursor() {
  // What is held back is drawn while the cursor is still hidden, as the pass drew it.
  Update();
  cursorHidden_ = false;
  return console_.SetCursorShape(savedCursorShape_);
}

bool StatusScreen::Update() {
  if (held_) held_->Draw(console_);
  return console_.Failure() == 0;
}

// Each figure is written at once when the console would show it now, and otherwise kept
// for the next update: a large pass shows the same figures for a fraction of the work.
bool StatusScreen::ShowTotals(const ScreenFigures& t) {
  platform::Console& console = console_;
  if (!held_) held_ = std::make_unique<HeldFields>(settings_);
  HeldFields& s = *held_;
  const std::uint8_t attribute = console.Attribute();
  const std::int64_t kbRatio = Ratio(t.downloadKb, t.uploadKb);
  const std::int64_t fileRatio = Ratio(t.downloads, t.uploads);
  const bool due = console.UpdateDue();
  // What was held back goes first, so the fields land in the order they were written.
  if (due) s.Draw(console);
  auto show = [&](Field& field, std::int64_t number) {
    if (due) {
      WriteNumber(console, field, number, attribute);
    } else {
      field.HoldNumber(number, attribute);
    }
  };
  show(s.count, t.users);
  show(s.adjustedOrMailShots, t.adjustedOrMailShots);
  if (!settings_.mailShot) {
    show(s.pendingRenewals, t.pendingRenewals);
    show(s.securityLowered, t.securityLowered);
  }
  show(s.downloadKb, t.downloadKb);
  show(s.uploadKb, t.uploadKb);
  show(s.kbRatio, kbRatio);
  show(s.downloads, t.downloads);
  show(s.uploads, t.uploads);
  show(s.fileRatio, fileRatio);
  if (!due) {
    s.waiting = true;
    MoveAfter(console, s.fileRatio);
  }
  return console.Failure() == 0;
}

// Like the figures, the box is written at once or kept for the next update; the
// attributes change on the console either way, as the rest of the run sees them.
void StatusScreen::SetStatusText(std::string_view text) { statusText_ = text; }

bool StatusScreen::ShowLastUser(const bbs::UserRecord& user) {
  platform::Console& console = console_;
  if (!held_) held_ = std::make_unique<HeldFields>(settings_);
  HeldFields& s = *held_;
  const bool mono = settings_.mono;
  const bool due = console.UpdateDue();
  if (due) s.Draw(console);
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
  show(s.status, std::string_view(statusText_).substr(0, kFieldRoom));
  if (!settings_.mailShot) {
    int colour = kWhite;
    const char* state = StateText(settings_, user.credit, colour);
    if (!mono) console.SetColour(colour);
    show(s.state, state);
  }
  if (mono) {
    console.NormalIntensity();
  } else {
    console.SetColour(kLightCyan);
  }
  statusText_ = kBlankStatusText;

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
  return console.Failure() == 0;
}

std::string FlagsText(const bbs::UserRecord& record) {
  std::string text(kFlagsTextLength, ' ');
  FillFlagsText(record.flags, text.data());
  return text;
}

std::string RatioText(std::int64_t a, std::int64_t b) {
  return std::string(AddRatio(Text(), a, b).View());
}

}  // namespace output
