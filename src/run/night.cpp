#include "run/night.h"

#include <array>
#include <cstring>

#include "accounting/user_pass.h"
#include "bbs/bbs_location.h"
#include "bbs/program_texts.h"
#include "bbs/users_online_file.h"
#include "platform/host_text.h"
#include "run/command_line.h"
#include "run/endings.h"
#include "run/report.h"
#include "run/summary.h"

namespace run {
namespace {

platform::Error ConsoleError(int code) { return platform::Error{code, "writing", "the console"}; }

}  // namespace

int ReportFailure(platform::Platform& platform, const platform::Error& error) {
  // The display stays as it was; the terminal itself is restored on the way out.
  platform.TheConsole().Finish();
  // A refusal after the change to the BBS's owner may be that user's, not the file's.
  const std::string runsAs = platform.RunsAs();
  const bool refused = error.Is(platform::ErrorKind::kDenied) || error.Is(platform::ErrorKind::kReadOnly);
  platform::WriteNote(platform, platform::ErrorNumberText(error) + " " + error.operation + " " + error.path +
                                    (refused && !runsAs.empty() ? " (Tolvane runs as " + runsAs + ")" : ""));
  return platform::ExitCodeOfFailure(error);
}

namespace {

// An ending met before the night's files exist: nothing to close, no screen.
int EndEarly(platform::Platform& platform, const platform::Ending& ending) {
  platform::Console& console = platform.TheConsole();
  switch (ending.kind) {
    case platform::Ending::Kind::kFailure: return ReportFailure(platform, ending.error);
    case platform::Ending::Kind::kUsage: WriteUsage(console); break;
    case platform::Ending::Kind::kReport: WriteReport(platform, ReportBodyOf(ending)); break;
    case platform::Ending::Kind::kAbort: break;
  }
  console.Finish();
  if (console.Failure() != 0) return ReportFailure(platform, ConsoleError(console.Failure()));
  if (!ending.errorLine.empty()) platform::WriteNote(platform, ending.errorLine);
  return ending.code;
}

output::ScreenSettings ScreenSettingsOf(const NightPlan& plan) {
  output::ScreenSettings s;
  s.mono = plan.options.mono;
  s.mailShot = plan.options.mailShot;
  s.boardGiven = plan.options.boardNo != 0;
  s.directVideo = plan.options.directVideo;
  s.warnDays = plan.options.warnDays;
  s.systemName = plan.config.systemName;
  return s;
}

}  // namespace

// The night's own effects of the rules and the pass: notices, log lines, beeps and the
// display. The first one that meets an ending is kept and everything after it is skipped,
// so the pass stops before any further file or console operation.
class Night::Effects : public accounting::PassEffects {
 public:
  explicit Effects(Night& night) : night_(night) {}

  void SetStatusText(std::string_view text) override {
    if (night_.screen_) night_.screen_->SetStatusText(text);
  }
  void PostNotice(accounting::NoticeKind kind, const bbs::UserRecord& record) override {
    if (stopped_) return;
    notices::Template which = kind == accounting::NoticeKind::kReduced ? notices::Template::kReduced
                                                                       : notices::Template::kWarning;
    stopped_ = night_.notices_->Post(which, record);
    if (!stopped_) ++night_.noticesPosted_;
  }
  void LogDerating(std::int32_t userNumber, std::string_view name) override {
    if (stopped_) return;
    stopped_ = night_.log_->LogDerating(userNumber, name);
  }
  void DeratingBeep() override {
    if (stopped_) return;
    static constexpr std::array<platform::Tone, 2> kTones{{{2000, 20}, {600, 60}}};
    if (!night_.errors_.Sound(kTones)) ConsoleFailed();
  }
  void ShowTotals(const accounting::RunTotals& t) override {
    if (stopped_) return;
    output::ScreenFigures f;
    const bool mailShot = night_.plan_.options.mailShot;
    // The records read before the one in hand; all of them once the end is read.
    f.users = std::int64_t{t.readsMade} - 1;
    f.adjustedOrMailShots = mailShot ? t.mailShots : t.adjusted;
    f.pendingRenewals = mailShot ? t.mailShots : t.pendingRenewals;
    f.securityLowered = t.lowered;
    f.downloadKb = t.totalDownloadKb;
    f.uploadKb = t.totalUploadKb;
    f.downloads = t.totalDownloads;
    f.uploads = t.totalUploads;
    if (!night_.screen_->ShowTotals(f)) ConsoleFailed();
  }
  void LogLeftOnline(std::int32_t userNumber, std::string_view name, int node) override {
    if (!stopped_) stopped_ = night_.LeftOnline(userNumber, name, node);
  }
  void ShowActedOn(const bbs::UserRecord& record) override {
    if (stopped_) return;
    if (!night_.screen_->ShowLastUser(record)) ConsoleFailed();
  }
  platform::Stop Stopped() override { return stopped_; }

 private:
  void ConsoleFailed() {
    stopped_ = platform::Ending::Failure(ConsoleError(night_.platform_.TheConsole().Failure()));
  }

  Night& night_;
  platform::Stop stopped_;
};

int RunProgram(platform::Platform& platform, const std::vector<std::string>& args) {
  // Everything up to the status screen goes out through the video service. Break
  // checking is the platform's: its keyboard keeps the break key from ending the run.
  platform.TheConsole().SetDirectVideo(false);
  // What every host tool answers, as the only argument: the version line or the usage
  // screen, and a good ending; no night is run.
  if (args.size() == 1 && (args[0] == "--version" || args[0] == "--help")) {
    platform::Console& console = platform.TheConsole();
    if (args[0] == "--help") {
      WriteUsage(console);
    } else {
      std::string version(bbs::kVersionText);
      console.Write("tolvane " + version.substr(0, version.find_last_not_of(' ') + 1));
      console.LineEnd();
    }
    console.Finish();
    if (console.Failure() != 0) return ReportFailure(platform, ConsoleError(console.Failure()));
    return platform::ExitCodeOf(platform::EndingName::kDone);
  }
  platform::Result<accounting::AccountOptions> options = ReadCommandLine(args);
  if (!options.Ok()) return EndEarly(platform, options.TheEnding());
  platform::Result<bbs::BbsLocation> location = bbs::LoadSystemConfig(platform, platform);
  if (!location.Ok()) return EndEarly(platform, location.TheEnding());
  Night night(platform, NightPlan{options.Value(), location.Value().bbsDirectory,
                                  location.Value().config});
  return night.Run();
}

Night::Night(platform::Platform& platform, NightPlan plan)
    : platform_(platform),
      plan_(std::move(plan)),
      state_(platform, platform, platform, plan_.bbsDirectory),
      users_(platform, plan_.config.msgBasePath, bbs::UserCodecFor(plan_.config.generation)),
      seen_(plan_.options, users_.Codec().RecordSize()) {}

Night::~Night() = default;

int Night::Run() {
  platform::Stop ending = Prepare();
  if (!ending) ending = Pass();
  if (!ending) ending = Finish();
  return End(ending);
}

platform::Stop Night::Prepare(bool dryRun) {
  const accounting::AccountOptions& o = plan_.options;
  if (platform::Stop stop = state_.ReadStamp(!dryRun)) return stop;
  if (platform::Stop stop = users_.Open()) return stop;
  if (platform::Stop stop = users_.CheckDiskSpace(plan_.bbsDirectory)) return stop;
  if (!o.override)
    if (platform::Stop stop = accounting::CheckRunGuard(state_, platform_, platform_)) return stop;
  if (platform::Stop stop = users_.CheckSwap()) return stop;
  if (o.boardNo != 0) {
    notices_.emplace(platform_, platform_, platform_, errors_, plan_.config, plan_.bbsDirectory, o.boardNo, o.mailShot);
    if (platform::Stop stop = notices_->Prepare()) return stop;
    if (!notices_->On()) plan_.options.boardNo = 0;
  }
  if (dryRun) return std::nullopt;
  platform::Stop created = users_.CreateNew();
  newUsersFile_ = users_.HasNew();
  if (created) return created;
  log_.emplace(platform_, platform_, plan_.bbsDirectory + o.logName);
  return log_->Open();
}

platform::Stop Night::Pass() {
  const accounting::AccountOptions& o = plan_.options;
  // Who is online before anything is drawn: their records are left for the next night.
  const bbs::UsersOnline online = bbs::ReadUsersOnline(platform_, plan_.config);
  onlineKnown_ = online.known;
  if (!online.known)
    platform::WriteNote(platform_, "could not tell who is online, so no record is left alone: " + online.problem);
  if (o.screenUpdates) {
    screen_.emplace(platform_.TheConsole(), ScreenSettingsOf(plan_));
    if (!screen_->Draw()) return platform::Ending::Failure(ConsoleError(platform_.TheConsole().Failure()));
  }
  Effects effects(*this);
  if (platform::Stop stop = accounting::RunUserPass(users_, o, totals_, effects, platform_, seen_, online))
    return stop;
  if (screen_ && !screen_->EndPass())
    return platform::Ending::Failure(ConsoleError(platform_.TheConsole().Failure()));
  return std::nullopt;
}

platform::Stop Night::DryPass(accounting::PassEffects& effects, const bbs::UsersOnline& online) {
  users_.DiscardNew();
  return accounting::RunUserPass(users_, plan_.options, totals_, effects, platform_, seen_, online);
}

platform::Stop Night::Finish() {
  if (platform::Stop stop = users_.CloseCurrentAndSyncNew()) return stop;
  // The notices are on the disk before the records that they speak of.
  if (plan_.options.boardNo > 0)
    if (platform::Stop stop = notices_->Base().Close()) return stop;
  // No signal comes between the stamp and the end of the swap.
  platform::Stop swapped;
  {
    platform::SignalHold hold(platform_);
    swapped = Swap();
    // The state file of a night applied stays; one this night made goes when the night
    // was not applied, before a held signal can end the process.
    if (users_.Replaced()) {
      state_.Keep();
    } else if (swapped && state_.Created()) {
      state_.Withdraw();
    }
  }
  if (swapped) return swapped;
  if (platform::Stop stop = log_->Close()) return stop;
  if (screen_ && !screen_->MoveBelow())
    return platform::Ending::Failure(ConsoleError(platform_.TheConsole().Failure()));
  return std::nullopt;
}

// Whatever waits for the disk comes first: the stamp renewed (before the swap, so that a
// retry never debits twice; a stamp that cannot be renewed stops the night), USERS.$$$
// closed, USERS.OLD kept, the log synced and the names of the rename found. Then the
// last comparison with USERS.BBS, right before the rename. A night that does not get to
// the rename puts the stamp back.
platform::Stop Night::Swap() {
  if (platform::Stop stop = state_.Refresh()) return stop;
  platform::Stop stop = users_.CloseNew();
  if (!stop) stop = users_.KeepOld();
  if (!stop) stop = log_->Sync();
  if (!stop) stop = users_.PrepareSwap();
  if (!stop) stop = MergeOtherChanges();
  if (stop && !users_.Replaced()) state_.SetBack();
  return stop;
}

// USERS.BBS read again by name (a program that replaced it is invisible through the
// descriptor of the pass): each record another program changed meanwhile is merged into
// USERS.$$$, and the records of callers who came online meanwhile are put back; then
// USERS.$$$ and the log are synced and compared again, up to three rounds. A round that
// finds nothing to merge is followed at once by the rename.
platform::Stop Night::MergeOtherChanges() {
  accounting::UserFiles::OtherChanges changes;
  changes.merged = [this](std::int32_t userNumber, std::string_view name) -> platform::Stop {
    platform::WriteNote(platform_, "user " + std::to_string(userNumber) + " (" + std::string(name) +
                                       ") was changed by another program during the night; merged");
    return log_->LogMerged(userNumber, name);
  };
  changes.leftOnline = [this](std::int32_t userNumber, std::string_view name, int node) -> platform::Stop {
    return LeftOnline(userNumber, name, node);
  };
  constexpr int kRounds = 3;
  for (int round = 0;; ++round) {
    // Who is online now. When that cannot be told, no record is put back; the line
    // saying so comes once a night.
    const bbs::UsersOnline online = bbs::ReadUsersOnline(platform_, plan_.config);
    if (!online.known && onlineKnown_) {
      onlineKnown_ = false;
      platform::WriteNote(platform_,
                          "could not tell who came online during the night, so no record is put back: " + online.problem);
    }
    platform::Result<std::size_t> written = users_.MergeOtherChanges(seen_, online, changes);
    if (!written.Ok()) return written.TheEnding();
    if (written.Value() == 0) return users_.SwapIn();
    if (round == kRounds) return users_.NotApplied();
    if (platform::Stop stop = users_.SyncNew()) return stop;
    if (platform::Stop stop = users_.CloseNew()) return stop;
    if (platform::Stop stop = log_->Sync()) return stop;
  }
}

// A record left as read for a caller online: the log line, then the line on standard
// error once the display is up to date.
platform::Stop Night::LeftOnline(std::int32_t userNumber, std::string_view name, int node) {
  if (platform::Stop stop = log_->LogLeftOnline(userNumber, name, node)) return stop;
  if (!errors_.Note(output::LeftOnlineText(userNumber, name, node)))
    return platform::Ending::Failure(ConsoleError(platform_.TheConsole().Failure()));
  return std::nullopt;
}

int Night::Fail(const platform::Error& error) {
  if (screen_) screen_->Update();
  int code = ReportFailure(platform_, error);
  // The error number could read as a code of the table that says nothing was changed.
  if (users_.Replaced())
    platform::WriteNote(platform_, "the night was applied all the same: " + platform_.HostPath(users_.Name("USERS.BBS")) +
                                       " holds tonight's records and the stamp is tonight's, so do not run it again today");
  return code;
}

int Night::ConsoleFailed() { return Fail(ConsoleError(platform_.TheConsole().Failure())); }

bool Night::EndRun() {
  platform::Console& console = platform_.TheConsole();
  if (screen_) screen_->EndPass();
  return console.Finish();
}

// The closing of a report, whichever it is, from what is open: a report leaves USERS.BBS
// as it was, so a USERS.$$$ this night made and still holds goes, and the base's files
// are closed untouched.
platform::Stop Night::CloseForReport() {
  if (platform::Stop stop = users_.HasNew() && newUsersFile_ ? users_.Discard() : users_.CloseCurrent()) return stop;
  if (notices_) return notices_->Base().CloseOpened();
  return std::nullopt;
}

int Night::End(const platform::Stop& ending) {
  int code = Show(ending);
  // Nobody was charged: a state file this night made goes again, so the retry runs.
  if (ending && !users_.Replaced()) state_.Withdraw();
  return code;
}

int Night::Show(const platform::Stop& ending) {
  platform::Console& console = platform_.TheConsole();
  if (!ending) {
    // Without a terminal the final rows end with one summary line; /Q keeps a good
    // night silent, so that a cron job mails only what went wrong.
    const int done = platform::ExitCodeOf(platform::EndingName::kDone);
    if (!EndRun()) return ConsoleFailed();
    if (console.OnTerminal() || !plan_.options.screenUpdates) return done;
    std::string log = platform_.HostPath(plan_.bbsDirectory + plan_.options.logName);
    if (!console.WritePlainLine(platform::Printable(NightSummary(totals_, plan_.options, noticesPosted_, log))))
      return ConsoleFailed();
    return done;
  }
  const accounting::AccountOptions& o = plan_.options;
  if (ending->kind == platform::Ending::Kind::kFailure) return Fail(ending->error);
  // Whatever the display held back is drawn before anything else reaches the screen.
  if (screen_ && !screen_->Update()) return ConsoleFailed();
  switch (ending->kind) {
    case platform::Ending::Kind::kFailure: break;
    case platform::Ending::Kind::kUsage:
      if (!WriteUsage(console)) return ConsoleFailed();
      break;
    case platform::Ending::Kind::kAbort: {
      if (platform::Stop stop = log_->Close()) return Fail(stop->error);
      if (platform::Stop stop = users_.Discard()) return Fail(stop->error);
      if (o.boardNo != 0)
        if (platform::Stop stop = notices_->Base().Close()) return Fail(stop->error);
      if (screen_) screen_->MoveBelow();
      console.Write("Aborted.");
      if (!console.LineEnd()) return ConsoleFailed();
      break;
    }
    case platform::Ending::Kind::kReport: {
      if (o.screenUpdates)
        output::StatusScreen::PlaceReport(console, screen_ ? &*screen_ : nullptr,
                                          ending->name == platform::EndingName::kNoMessageBase);
      if (!WriteReport(platform_, ReportBodyOf(*ending))) return ConsoleFailed();
      if (platform::Stop stop = CloseForReport()) return Fail(stop->error);
      break;
    }
  }
  if (!EndRun()) return ConsoleFailed();
  // Where the report has a line for a cron mail, it follows the restored terminal.
  if (!ending->errorLine.empty()) platform::WriteNote(platform_, ending->errorLine);
  return ending->code;
}

}  // namespace run
