// `preview`: what a run with the same options would do tonight, user by user, and the
// totals it would end with, through the same account rules and template expansion as
// the run itself, on copies of the records. Nothing is written.
#include <algorithm>
#include <iostream>

#include "bbs/bbs_location.h"

#include "accounting/account_rules.h"
#include "bbs/bytes.h"
#include "bbs/users_online_file.h"
#include "bbs_files.h"
#include "commands.h"
#include "dry_night.h"
#include "flags.h"
#include "notices/templates.h"
#include "output.h"
#include "output/activity_log.h"
#include "output/status_screen.h"
#include "platform/read_only_platform.h"
#include "run/command_line.h"
#include "run/night.h"

namespace inspect {

namespace {

// Puts into words what the rules did, judged from the record before and after the pass; it changes
// nothing. The order of the tests matters, since the first that fits decides the text.
std::string Actions(const bbs::UserRecord& before, const bbs::UserRecord& after, bool accountable,
                    const accounting::AccountOptions& o) {
  if (!accountable) return "";
  if (o.mailShot) return o.boardNo ? "mail shot, enabled flag cleared" : "counted for the mail shot";
  if (before.credit <= 0) return "none: no credit left";
  std::string text = "debit";
  // Tested before the warning, because a credit of 0 would normally also be within the warning
  // days. With warnDays at 10, going from 11 to 10 gives "debit, warn" if the warning flag was
  // down and "debit, warned before" if it was up; going from 1 to 0 gives the de-rating text.
  if (after.credit == 0) return text + ", de-rate to level " + std::to_string(after.security);
  bool warnedBefore = o.warningFlag.IsRaisedIn(before.flags);
  if (after.credit <= o.warnDays) text += warnedBefore ? ", warned before" : ", warn";
  return text;
}

// The night's own pass seen user by user: what the rules asked for while each record was
// handled, and a row for it.
struct Effects : accounting::PassEffects {
  // All of these are borrowed from PreviewCommand and must outlive the pass.
  const Bbs& bbs;
  const run::Night& night;
  platform::Clock& clock;
  Table& users;
  Table& full;
  // Hold what was asked for while the current record is handled. The callbacks fill them, and
  // Handled turns them into a row and empties them, so it has to be called after the other
  // callbacks for the same record.
  std::string notice, subject, logLine;
  int beeps = 0, notices = 0, logLines = 0;

  Effects(const Bbs& b, const run::Night& n, platform::Clock& c, Table& u, Table& f)
      : bbs(b), night(n), clock(c), users(u), full(f) {}
  void SetStatusText(std::string_view) override {}
  // Posts nothing: it notes the kind of notice and expands the template for the sake of its
  // subject line. A mail shot replaces the kind shown, but the template is still chosen by whether
  // the notice is for reduced access.
  void PostNotice(accounting::NoticeKind kind, const bbs::UserRecord& record) override {
    bool reduced = kind == accounting::NoticeKind::kReduced;
    bool mailShot = night.Plan().options.mailShot;
    notice = mailShot ? "mail shot" : reduced ? "reduced access" : "warning";
    notices::Template which = reduced ? notices::Template::kReduced : notices::Template::kWarning;
    subject = notices::ExpandNotice(night.Notices()->TemplateBytes(which),
                                    notices::DefaultSubject(which, mailShot), record, bbs.config,
                                    [this] { return clock.Now(); })
                  .subject;
  }
  // Builds the line the log would get and keeps it for the row instead of writing it. Its date is
  // the moment of the preview.
  void LogDerating(std::int32_t userNumber, std::string_view name) override {
    logLine = output::DatedLine(clock.Now(), output::DeratingText(userNumber, name));
  }
  void DeratingBeep() override { ++beeps; }
  void ShowTotals(const accounting::RunTotals&) override {}
  void ShowActedOn(const bbs::UserRecord&) override {}
  void LogLeftOnline(std::int32_t userNumber, std::string_view name, int node) override {
    logLine = output::DatedLine(clock.Now(), output::LeftOnlineText(userNumber, name, node));
  }
  // An empty result tells the pass to go on, so the preview never asks for an early stop.
  platform::Stop Stopped() override { return std::nullopt; }
  void Handled(std::int32_t number, std::span<const std::uint8_t> asRead, const bbs::UserRecord& after,
               const bbs::CallerOnline* caller, bool acted) override;
};

// Closes one record: it works out the action, adds a row to both tables and resets the pending
// texts. The earlier state is decoded again from the bytes as read, because the record passed in
// already carries the changes.
void Effects::Handled(std::int32_t number, std::span<const std::uint8_t> asRead, const bbs::UserRecord& after,
                      const bbs::CallerOnline* caller, bool acted) {
  const accounting::AccountOptions& o = night.Plan().options;
  const bbs::UserRecord before = bbs.Users().Decode(asRead);
  // Judged on the record as it was read, with the number the pass uses and not the one shown,
  // which is one lower.
  const bool accountable = accounting::IsAccountable(before, number, o);
  // A caller who is online takes precedence: the record was left alone, so the account rules have
  // nothing to describe.
  const std::string action =
      caller ? "left alone: online on node " + std::to_string(caller->node) + (caller->hidden ? " (hidden)" : "")
             : Actions(before, after, accountable, o);
  // Each adds 1 when its text is filled, so this must come before the texts are cleared.
  notices += !notice.empty();
  logLines += !logLine.empty();
  std::string shownNotice = notice.empty() ? "" : notice + ": " + Shown(subject);
  std::string flagsBefore = output::FlagsText(before).substr(0, 38);
  std::string flagsAfter = output::FlagsText(after).substr(0, 38);
  // Shows a single figure when nothing moved: 30 and 29 give "30 -> 29", 29 and 29 give "29".
  auto moved = [](std::int64_t b, std::int64_t a) {
    return a == b ? std::to_string(a) : std::to_string(b) + " -> " + std::to_string(a);
  };
  // Numbered as the activity log numbers users: the system operator is 0.
  const std::int64_t shownNumber = number - 1;
  // The short row is for the printed table, the long one below for JSON. Both match their column
  // lists in PreviewCommand by position, so a new column must be added in both places.
  users.rows.push_back({shownNumber, Shown(after.name), moved(before.credit, after.credit),
                        moved(before.security, after.security), FlagGroupsMoved(before, after),
                        action.empty() ? "not accountable" : action, shownNotice});
  full.rows.push_back({shownNumber, Shown(after.name), accountable, acted, before.credit, after.credit, before.security,
                       after.security, flagsBefore, flagsAfter, action, notice, Shown(subject), Shown(logLine),
                       caller ? caller->node : 0});
  // Without this, a user who gets no notice or log line would show those of the user before.
  notice.clear();
  subject.clear();
  logLine.clear();
}

void AddTotal(Table& table, const char* name, std::int64_t value) { table.rows.push_back({name, value}); }

}  // namespace

int PreviewCommand(Context& context) {
  // The run's own code works through this wrapper, which also collects what it would print to the
  // console and to standard error.
  platform::ReadOnlyPlatform readOnly(context.plat);
  // --check: end with the code the night itself would end with, saying on standard
  // error what it would say there.
  auto checkAt = std::find(context.args.begin(), context.args.end(), "--check");
  const bool check = checkAt != context.args.end();
  // Removed before the options are parsed, as it belongs to the preview and not to the run.
  if (check) context.args.erase(checkAt);
  // Chooses between two exit codes: the preview's own without --check, and with it the run's,
  // after repeating the run's error text. Failures returned through End do not pass through here.
  auto checked = [&](int code, int ownCode) {
    if (!check) return ownCode;
    std::cerr << readOnly.ErrorText();
    return code;
  };
  platform::Result<accounting::AccountOptions> options = run::ReadCommandLine(context.args);
  // A night that ends before it has a BBS shows the run's own usage screen or report.
  bool noBbs = options.Ok() && check && !bbs::LoadSystemConfig(readOnly, readOnly).Ok();
  // Here the run's program itself is called on the read-only platform and its screen is copied
  // out. Bad options always lead here, a BBS that cannot be found only with --check; without
  // --check that case goes on to LoadBbs and its report. Past this block the options are known to
  // be valid.
  if (!options.Ok() || noBbs) {
    int code = run::RunProgram(readOnly, context.args);
    context.out << readOnly.ConsoleText();
    return checked(code, kExitUsage);
  }
  Outcome<Bbs> loaded = LoadBbs(context.plat);
  if (!loaded.Ok()) return End(context, loaded.TheFailure());
  Bbs& bbs = loaded.Value();
  run::Night night(readOnly, run::NightPlan{options.Value(), bbs.bbsDirectory, bbs.config});
  std::string noticesOff;
  // Has to come before the pass, as it decides whether the night would reach the users at all. It
  // also fills noticesOff, which stays empty when notices would be posted.
  Outcome<DryEnding> prepared = PrepareDryNight(night, readOnly, noticesOff);
  if (!prepared.Ok()) return End(context, prepared.TheFailure());
  const DryEnding ending = prepared.Value();
  const std::string usersName = bbs.config.msgBasePath + "USERS.BBS";
  std::optional<Bytes> usersBytes;
  // The user file is read here only to look for damage in its layout further down; the pass is not
  // given these bytes. When the night would end early the file is not touched and the optional
  // stays empty.
  if (ending.Runs()) {
    Outcome<Bytes> read = ReadWhole(context.plat, usersName);
    if (!read.Ok()) return End(context, read.TheFailure());
    usersBytes = std::move(read.Value());
  }
  const accounting::AccountOptions& o = night.Plan().options;

  Table users{{"number", "name", "credit", "security", "flags", "action", "notice"}, {},
              {true, false, true, true, false, false, false}};
  Table full{{"number", "name", "accountable", "actedOn", "creditBefore", "creditAfter", "securityBefore",
              "securityAfter", "flagsBefore", "flagsAfter", "action", "notice", "subject", "logLine", "onlineNode"},
             {}, {}};
  // Who is online now: the night leaves their records alone.
  const bbs::UsersOnline online = bbs::ReadUsersOnline(readOnly, bbs.config);
  Effects effects(bbs, night, context.plat, users, full);
  // When the night would not run, the pass is skipped: both user tables stay empty, but the output
  // below is still produced.
  if (ending.Runs())
    if (platform::Stop stop = night.DryPass(effects, online))
      return End(context, {kExitMissing, usersName + ": cannot be read: " + Reason(stop->error)});
  const accounting::RunTotals& totals = night.Totals();
  const int notices = effects.notices, logLines = effects.logLines;

  Table sums{{"total", "value"}, {}, {false, true}};
  // The number of users is one less than the number of reads: 5 reads mean 4 users. With no reads
  // the total stays 0 instead of becoming -1.
  AddTotal(sums, "users", totals.readsMade > 0 ? totals.readsMade - 1 : 0);
  // The two modes list different totals, so a script must look at "mode" before it expects either
  // set of keys.
  if (o.mailShot) {
    AddTotal(sums, "mailShotMessages", totals.mailShots);
  } else {
    AddTotal(sums, "adjustedAccounts", totals.adjusted);
    AddTotal(sums, "pendingRenewals", totals.pendingRenewals);
    AddTotal(sums, "securityLowered", totals.lowered);
  }
  AddTotal(sums, "noticesPosted", notices);
  AddTotal(sums, "logLines", logLines);
  AddTotal(sums, "totalDownloadKb", totals.totalDownloadKb);
  AddTotal(sums, "totalUploadKb", totals.totalUploadKb);
  AddTotal(sums, "totalDownloads", totals.totalDownloads);
  AddTotal(sums, "totalUploads", totals.totalUploads);

  std::string problem = usersBytes ? UserFileProblem(*usersBytes, BaseName(usersName), bbs.config.generation) : "";
  if (context.json) {
    Json json(context.out);
    json.BeginObject();
    json.Key("mode");
    json.String(o.mailShot ? "mailshot" : "account");
    json.Key("exitCode");
    // The run's exit code is reported here in any case; it becomes the exit code of the preview
    // only with --check.
    json.Value(Cell(ending.code));
    json.Key("ending");
    json.String(ending.reason);
    json.Key("board");
    json.Value(Cell(static_cast<int>(o.boardNo)));
    json.Key("noticesOff");
    json.String(noticesOff);
    json.Key("userFileProblem");
    json.String(problem);
    json.Key("onlineProblem");
    json.String(online.known ? "" : Shown(online.problem));
    json.Key("users");
    json.Rows(full);
    json.Key("totals");
    json.BeginObject();
    // Written as one object with the total names as keys, where Rows would have made an array of
    // name and value pairs.
    for (const auto& row : sums.rows) {
      json.Key(row[0].text);
      json.Value(row[1]);
    }
    json.EndObject();
    json.EndObject();
    return checked(ending.code, 0);
  }
  context.out << "Preview of a run in " << OptionsText(o) << "; nothing is changed.\n";
  // JSON has already been handled, with its empty user list and the reason; the plain text stops
  // here and prints no empty tables.
  if (!ending.Runs()) {
    context.out << "The run would end with exit code " << ending.code << " (" << ending.reason
                << "); no user would change.\n";
    return checked(ending.code, 0);
  }
  context.out << (noticesOff.empty() ? "Notices go to board " + std::to_string(o.boardNo) + "."
                                     : "No notices: " + noticesOff + ".")
              << "\n";
  // If the list of callers could not be read, the user is told so, because the rows above the
  // totals then treat nobody as online.
  if (!online.known) {
    context.out << "Who is online is not known (" << Shown(online.problem) << "): no record is left alone.\n";
  } else if (!online.callers.empty()) {
    context.out << "Online now, their records left for the next night:";
    for (const bbs::CallerOnline& c : online.callers)
      context.out << " " << Shown(c.name) << " (node " << c.node << (c.hidden ? ", hidden" : "") << ")";
    context.out << ".\n";
  }
  context.out << "\n";
  PrintTable(context.out, users);
  context.out << "\n";
  PrintTable(context.out, sums);
  context.out << "Ratios: kilobytes " << output::RatioText(totals.totalDownloadKb, totals.totalUploadKb)
              << " files " << output::RatioText(totals.totalDownloads, totals.totalUploads) << "\n";
  if (!problem.empty()) context.out << problem << ": the run copies those bytes unchanged\n";
  // Reached only when the night would run to its end, so both codes are 0. The call still matters
  // with --check, since it repeats the run's error text.
  return checked(0, 0);
}

}  // namespace inspect
