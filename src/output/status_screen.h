// The full-screen status display of the user pass.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "bbs/user_record.h"
#include "platform/console.h"

namespace output {

// What the display shows of the night's settings.
struct ScreenSettings {
  bool mono = false;         // /N: intensity only
  bool mailShot = false;
  bool boardGiven = false;   // false shows "No Message Board Allocated"
  bool directVideo = true;
  std::int32_t warnDays = 21;
  std::string systemName;
};

// The figures of the pass as the display shows them.
struct ScreenFigures {
  std::int64_t users = 0;  // records counted so far
  // Row 6: the adjusted accounts, or in MailShot mode the MailShot messages.
  std::int64_t adjustedOrMailShots = 0;
  std::int64_t pendingRenewals = 0, securityLowered = 0;
  std::int64_t downloadKb = 0, uploadKb = 0, downloads = 0, uploads = 0;
};

struct HeldFields;

// Owns the display while the pass runs: the figures and the box are written at once
// when the console would show them now, and otherwise held back until Update().
class StatusScreen {
 public:
  StatusScreen(platform::Console& console, ScreenSettings settings);
  ~StatusScreen();

  // Hides the cursor, chooses the output method and draws the fixed parts.
  bool Draw();
  // The record count, counters, sums and ratios.
  bool ShowTotals(const ScreenFigures& figures);
  // The one-line note of the last notice posted, shown with the next box.
  void SetStatusText(std::string_view text);
  // The box of the last user acted on, with the note; the note is blanked after it.
  bool ShowLastUser(const bbs::UserRecord& user);
  // Puts whatever is held back on the console; due before every beep, report, error line
  // and the end of the run.
  bool Update();
  bool CursorHidden() const { return cursorHidden_; }
  // The rows the display leaves to what follows it: the first below it, where the end of
  // the pass, the abort's line and a report met during the pass start; and the row the
  // missing base's report starts at, met before the display is drawn.
  static constexpr int kRowBelow = 18;
  static constexpr int kBaseReportRow = 17;
  // Gives the cursor back the shape it had before Draw().
  bool RestoreCursor();

 private:
  platform::Console& console_;
  ScreenSettings settings_;
  std::unique_ptr<HeldFields> held_;
  std::string statusText_;
  bool cursorHidden_ = false;
  platform::CursorShape savedCursorShape_{};
};

// "X-------  --------  --------  -------X" style picture of the four flag groups.
std::string FlagsText(const bbs::UserRecord& record);
// A / B rounded half away from zero, as "N%   "; "0%   " when B is 0.
std::string RatioText(std::int64_t a, std::int64_t b);

}  // namespace output
