// The full-screen status display of the user pass.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "bbs/user_record.h"
#include "platform/console.h"
#include "platform/platform.h"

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
class Field;

// Owns the display while the pass runs: the figures and the box are held, and drawn when
// the console would show them now. It draws what it holds before anything else reaches
// the operator (a beep, a line on standard error, a report, the end of the pass), and
// owns the rows it leaves to what follows it.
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
  // Puts whatever is held back on the console.
  bool Update();
  bool CursorHidden() const { return cursorHidden_; }
  // Gives the cursor back the shape it had before Draw().
  bool RestoreCursor();
  // The end of the pass: the last figures drawn while the cursor is still hidden, then the
  // cursor given back.
  bool EndPass();
  // What is held drawn, and the cursor to the first row below the display, where the end
  // of the night and the abort's line start.
  bool MoveBelow();
  // Where a report starts while screen updates are on: below the display while the pass
  // has it (`screen` drawn, its cursor hidden); the missing base's report, met before the
  // display is drawn, one row higher; any other where the text before it ended.
  static bool PlaceReport(platform::Console& console, const StatusScreen* screen, bool missingBase);

 private:
  static constexpr int kRowBelow = 18;
  static constexpr int kBaseReportRow = 17;

  HeldFields& Fields();
  // The fields of one write held, `last` the last of them: drawn when due.
  bool Shown(const Field& last);

  platform::Console& console_;
  ScreenSettings settings_;
  std::unique_ptr<HeldFields> held_;
  std::string statusText_;
  bool cursorHidden_ = false;
  platform::CursorShape savedCursorShape_{};
};

// Standard error and the speaker as the night hands them on while its display may be up:
// whatever the display holds is drawn before a line or a beep reaches the operator.
class ScreenFirst : public platform::Environment {
 public:
  ScreenFirst(platform::Environment& environment, platform::Controls& controls,
              std::optional<StatusScreen>& screen)
      : environment_(environment), controls_(controls), screen_(screen) {}
  std::optional<std::string> GetEnv(std::string_view name) override { return environment_.GetEnv(name); }
  // A console that fails drawing here is reported at the end of the run.
  bool WriteErrorLine(std::string_view line) override;
  // The line with the program's prefix, or the tones; false, with nothing written or
  // sounded, when the console failed drawing first.
  bool Note(std::string_view text);
  bool Sound(std::span<const platform::Tone> tones);

 private:
  bool Drawn() { return !screen_ || screen_->Update(); }

  platform::Environment& environment_;
  platform::Controls& controls_;
  std::optional<StatusScreen>& screen_;
};

// "X-------  --------  --------  -------X" style picture of the four flag groups.
std::string FlagsText(const bbs::UserRecord& record);
// A / B rounded half away from zero, as "N%   "; "0%   " when B is 0.
std::string RatioText(std::int64_t a, std::int64_t b);

}  // namespace output
