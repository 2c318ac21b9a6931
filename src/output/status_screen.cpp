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
#include "platform/host_text.h"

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

// The figures and the box of the display as their cells stand, each held until the
// console next shows the screen.
struct HeldFields {
  Field count, adjustedOrMailShots, pendingRenewals, securityLowered, downloadKb, uploadKb,
      kbRatio, downloads, uploads, fileRatio;
  Field status, state, name, city, security, credit, flags;
  bool waiting = false;  // some field holds what the screen does not show yet
  // The field written last: the cursor stands after it, where writing it leaves it.
  const Field* last = nullptr;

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

  // Each field written since it was last drawn, in the order of the display's writes;
  // the cursor is left after the last of them.
  void Draw(platform::Console& console) {
    if (!waiting) return;
    waiting = false;
    for (Field* f : {&count, &adjustedOrMailShots, &pendingRenewals, &securityLowered,
                     &downloadKb, &uploadKb, &kbRatio, &downloads, &uploads, &fileRatio,
                     &status, &state, &name, &city, &security, &credit, &flags}) {
      f->Draw(console);
    }
  }

  // The cursor after the field written last, where writing it leaves the cursor: past
  // column 80 it wraps to the next row.
  void PlaceCursor(platform::Console& console) const {
    const bool wraps = last->End() > platform::Screen::kColumns;
    MoveIfElsewhere(console, wraps ? 1 : last->End(), wraps ? last->Row() + 1 : last->Row());
  }

  static void MoveIfElsewhere(platform::Console& console, int column, int row) {
    const platform::Screen& screen = console.TheScreen();
    if (screen.column != column || screen.row != row) console.MoveTo(column, row);
  }
};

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
  if (held_ && held_->waiting) {
    // The cursor stays where whatever follows the display expects it.
    const platform::Screen& screen = console_.TheScreen();
    const int column = screen.column, row = screen.row;
    held_->Draw(console_);
    HeldFields::MoveIfElsewhere(console_, column, row);
  }
  return console_.Failure() == 0;
}

bool StatusScreen::EndPass() { return cursorHidden_ ? RestoreCursor() : Update(); }

bool StatusScreen::MoveBelow() { return Update() && console_.MoveTo(1, kRowBelow); }

bool StatusScreen::PlaceReport(platform::Console& console, const StatusScreen* screen, bool missingBase) {
  if (screen && screen->cursorHidden_) return console.MoveTo(1, kRowBelow);
  if (missingBase) return console.MoveTo(1, kBaseReportRow);
  return console.Failure() == 0;
}

HeldFields& StatusScreen::Fields() {
  if (!held_) held_ = std::make_unique<HeldFields>(settings_);
  return *held_;
}

// Every field is held and drawn only when the console would show it now: a large pass
// shows the same figures for a fraction of the work.
bool StatusScreen::Shown(const Field& last) {
  HeldFields& s = *held_;
  s.waiting = true;
  s.last = &last;
  if (console_.UpdateDue()) s.Draw(console_);
  s.PlaceCursor(console_);
  return console_.Failure() == 0;
}

bool StatusScreen::ShowTotals(const ScreenFigures& t) {
  HeldFields& s = Fields();
  const std::uint8_t attribute = console_.Attribute();
  s.count.HoldNumber(t.users, attribute);
  s.adjustedOrMailShots.HoldNumber(t.adjustedOrMailShots, attribute);
  if (!settings_.mailShot) {
    s.pendingRenewals.HoldNumber(t.pendingRenewals, attribute);
    s.securityLowered.HoldNumber(t.securityLowered, attribute);
  }
  s.downloadKb.HoldNumber(t.downloadKb, attribute);
  s.uploadKb.HoldNumber(t.uploadKb, attribute);
  s.kbRatio.HoldNumber(Ratio(t.downloadKb, t.uploadKb), attribute);
  s.downloads.HoldNumber(t.downloads, attribute);
  s.uploads.HoldNumber(t.uploads, attribute);
  s.fileRatio.HoldNumber(Ratio(t.downloads, t.uploads), attribute);
  return Shown(s.fileRatio);
}

void StatusScreen::SetStatusText(std::string_view text) { statusText_ = text; }

// The attributes change on the console as the box is written, as the rest of the run
// sees them; each field keeps the one it was written in.
bool StatusScreen::ShowLastUser(const bbs::UserRecord& user) {
  platform::Console& console = console_;
  HeldFields& s = Fields();
  const bool mono = settings_.mono;
  if (mono) console.HighIntensity();
  if (!mono) console.SetColour(kLightBlue);
  s.status.HoldText(std::string_view(statusText_).substr(0, kFieldRoom), console.Attribute());
  if (!settings_.mailShot) {
    int colour = kWhite;
    const char* state = StateText(settings_, user.credit, colour);
    if (!mono) console.SetColour(colour);
    s.state.HoldText(state, console.Attribute());
  }
  if (mono) {
    console.NormalIntensity();
  } else {
    console.SetColour(kLightCyan);
  }
  statusText_ = kBlankStatusText;

  // The blanks behind a name or city erase what a longer one before it left.
  const std::uint8_t attribute = console.Attribute();
  s.name.HoldText(user.name, attribute);
  s.city.HoldText(user.city, attribute);
  s.security.HoldNumber(user.security, attribute);
  s.credit.HoldNumber(user.credit, attribute);
  s.flags.HoldFlags(user.flags, attribute);
  return Shown(s.flags);
}

bool ScreenFirst::WriteErrorLine(std::string_view line) {
  Drawn();
  return environment_.WriteErrorLine(line);
}

bool ScreenFirst::Note(std::string_view text) {
  if (!Drawn()) return false;
  platform::WriteNote(environment_, text);
  return true;
}

bool ScreenFirst::Sound(std::span<const platform::Tone> tones) {
  if (!Drawn()) return false;
  controls_.Sound(tones);
  return true;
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
