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
// The blanks after a security level or credit erase the digits of a longer one.
constexpr std::string_view kBoxNumberTail = "       ";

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

constexpr std::string_view kRatioTail = "%   ";

// A / B rounded to the nearest whole number, halves away from zero; 0 when B is 0.
std::int64_t Ratio(std::int32_t a, std::int32_t b) {
  if (b == 0) return 0;
  // In 64 bits: doubling the remainder, and the lowest sum over -1, would overflow 32.
  std::int64_t num = a, den = b;
  std::int64_t quotient = num / den;
  std::int64_t remainder = num % den;
  if (2 * (remainder < 0 ? -remainder : remainder) >= (den < 0 ? -den : den)) {
    quotient += ((num < 0) == (den < 0)) ? 1 : -1;
  }
  return quotient;
}

// The ratio and "%   "; B of 0 gives "0%   ".
Text AddRatio(Text text, std::int32_t a, std::int32_t b) {
  return text.Add(Ratio(a, b)).Add(kRatioTail);
}

constexpr std::uint64_t kPowers[] = {1,
                                     10,
                                     100,
                                     1000,
                                     10000,
                                     100000,
                                     1000000,
                                     10000000,
                                     100000000,
                                     1000000000,
                                     10000000000,
                                     100000000000,
                                     1000000000000,
                                     10000000000000,
                                     100000000000000,
                                     1000000000000000,
                                     10000000000000000,
                                     100000000000000000,
                                     1000000000000000000,
                                     10000000000000000000u};

// The length of the number written in decimal, without writing it.
std::size_t DecimalLength(std::int64_t number) {
  std::uint64_t magnitude =
      number < 0 ? 0 - static_cast<std::uint64_t>(number) : static_cast<std::uint64_t>(number);
  // log10 from log2: 1233 / 4096 is just above log10(2).
  std::size_t digits = (static_cast<std::size_t>(std::bit_width(magnitude | 1)) * 1233) >> 12;
  digits += magnitude >= kPowers[digits] ? 1 : 0;
  return std::max<std::size_t>(digits, 1) + (number < 0 ? 1 : 0);
}

void FillFlagsText(const std::array<std::uint8_t, 4>& flags, char* out) {
  for (std::uint8_t group : flags) {
    for (int bit = 1; bit <= 8; ++bit) *out++ = (group & (1u << (bit - 1))) != 0 ? 'X' : '-';
    *out++ = ' ';
    *out++ = ' ';
  }
}

// One field of the display (a figure, or a part of the box) as its cells stand, for
// drawing that waits until the console next shows the screen. No field is blanked before
// it is written, so a shorter text leaves the tail of a longer one before it: the cells
// keep that tail. The latest text stays unformatted until it is drawn or a shorter one
// comes, so a figure that changes with every record costs a few comparisons.
class Field {
 public:
  // A figure: a number and a fixed tail ("k", "%   ", seven blanks).
  void PlaceNumber(int column, int row, std::string_view tail) {
    Place(column, row, Kind::kNumber);
    tail_ = tail;
  }
  // A text, padded with blanks to `width`.
  void PlaceText(int column, int row, std::size_t width) {
    Place(column, row, Kind::kText);
    width_ = width;
  }
  void PlaceFlags(int column, int row) { Place(column, row, Kind::kFlags); }
  int Column() const { return column_; }
  int Row() const { return row_; }
  std::string_view Tail() const { return tail_; }
  std::size_t Width() const { return width_; }
  // The column after the latest text, where writing it leaves the cursor.
  int End() const { return column_ + static_cast<int>(length_); }

  // Hold*: the text waits for Draw. Shown*: the text was just written on the screen.
  void HoldNumber(std::int64_t number, std::uint8_t attribute) {
    // A number of the latest one's length covers the same cells.
    if (attribute == attribute_ && number >= low_ && number <= high_) {
      number_ = number;
    } else {
      SetNumber(number, attribute);
    }
    Hold();
  }
  void ShownNumber(std::int64_t number, std::uint8_t attribute) {
    SetNumber(number, attribute);
    Materialize();
  }
  void HoldText(std::string_view text, std::uint8_t attribute) {
    SetText(text, attribute);
    Hold();
  }
  void ShownText(std::string_view text, std::uint8_t attribute) {
    SetText(text, attribute);
    Materialize();
  }
  void HoldFlags(const std::array<std::uint8_t, 4>& flags, std::uint8_t attribute) {
    Replace(kFlagsTextLength, attribute);
    flags_ = flags;
    Hold();
  }
  void ShownFlags(const std::array<std::uint8_t, 4>& flags, std::uint8_t attribute) {
    Replace(kFlagsTextLength, attribute);
    flags_ = flags;
    Materialize();
  }
  // Puts the cells on the console when they changed since they were last put there.
  void Draw(platform::Console& console) {
    if (pending_) Materialize();
    if (!unshown_) return;
    console.PutCells(column_, row_, std::span<const platform::Cell>(cells_.data(), extent_));
    unshown_ = false;
  }

 private:
  enum class Kind { kNumber, kText, kFlags };

  void Place(int column, int row, Kind kind) {
    column_ = column;
    row_ = row;
    kind_ = kind;
  }
  void Hold() {
    pending_ = true;
    unshown_ = true;
  }
  void Replace(std::size_t length, std::uint8_t attribute) {
    // The part of the latest text beyond the new one stays on the screen.
    if (pending_ && length < length_) Materialize();
    length_ = length;
    attribute_ = attribute;
    pending_ = true;
  }
  // Out of line: the held path stays a few instructions long.
  [[gnu::noinline]] void SetNumber(std::int64_t number, std::uint8_t attribute) {
    std::size_t length = DecimalLength(number);
    Replace(length + tail_.size(), attribute);
    number_ = number;
    // The numbers written with as many characters.
    std::size_t digits = length - (number < 0 ? 1 : 0);
    if (digits >= 18) {
      low_ = high_ = number;
    } else {
      std::int64_t top = static_cast<std::int64_t>(kPowers[digits]) - 1;
      std::int64_t bottom = digits == 1 ? 0 : static_cast<std::int64_t>(kPowers[digits - 1]);
      low_ = number < 0 ? -top : bottom;
      high_ = number < 0 ? (digits == 1 ? -1 : -bottom) : top;
    }
  }
  void SetText(std::string_view text, std::uint8_t attribute) {
    text = text.substr(0, sizeof text_);
    Replace(std::max(text.size(), width_), attribute);
    std::memcpy(text_, text.data(), text.size());
    textLength_ = text.size();
  }
  [[gnu::noinline]] void Materialize() {
    Text text;
    char flags[kFlagsTextLength];
    switch (kind_) {
      case Kind::kNumber:
        text.Add(number_).Add(tail_);
        break;
      case Kind::kText:
        text.Add(std::string_view(text_, textLength_)).PadTo(width_);
        break;
      case Kind::kFlags:
        FillFlagsText(flags_, flags);
        text.Add(std::string_view(flags, sizeof flags));
        break;
    }
    std::string_view chars = text.View().substr(0, cells_.size());
    for (std::size_t i = 0; i < chars.size(); ++i) {
      cells_[i] = platform::Cell{static_cast<std::uint8_t>(chars[i]), attribute_};
    }
    extent_ = std::max(extent_, chars.size());
    pending_ = false;
  }

  int column_ = 1, row_ = 1;
  Kind kind_ = Kind::kText;
  std::string_view tail_;
  std::size_t width_ = 0;
  std::array<platform::Cell, kStatusTextRoom> cells_{};
  std::size_t extent_ = 0;  // cells_ before this are what the field's texts left
  // The latest text; not yet in cells_ while pending_.
  std::int64_t number_ = 0;
  std::int64_t low_ = 1, high_ = 0;  // the numbers as long as number_ (none at first)
  char text_[kStatusTextRoom];
  std::size_t textLength_ = 0;
  std::array<std::uint8_t, 4> flags_{};
  std::size_t length_ = 0;
  std::uint8_t attribute_ = 0;
  bool pending_ = false;
  bool unshown_ = false;  // the cells differ from what was last put on the console
};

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
  show(s.status, std::string_view(run.statusText).substr(0, kStatusTextRoom));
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
