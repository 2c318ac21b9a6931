// `preview`: what a run with the same options would do tonight, user by user, and the
// totals it would end with, through the same account rules and template expansion as
// the run itself, on copies of the records. Nothing is written.
#include <algorithm>

#include "accounting/account_rules.h"
#include "accounting/run_guard.h"
#include "bbs/bytes.h"
#include "bbs_files.h"
#include "commands.h"
#include "flags.h"
#include "notices/templates.h"
#include "output.h"
#include "output/activity_log.h"
#include "output/status_screen.h"
#include "run/command_line.h"

namespace inspect {

namespace {

constexpr std::size_t kLongestTemplate = 4096;

// What the rules asked for while one record was handled.
struct Effects : accounting::RuleEffects {
  const Bbs& bbs;
  const run::Run& night;
  platform::Platform& plat;
  std::string notice, subject, logLine;
  int beeps = 0;

  Effects(const Bbs& b, const run::Run& n, platform::Platform& p) : bbs(b), night(n), plat(p) {}
  void SetStatusText(std::string_view) override {}
  void PostNotice(accounting::NoticeKind kind, const bbs::UserRecord& record) override {
    bool reduced = kind == accounting::NoticeKind::kReduced;
    notice = night.options.mailShot ? "mail shot" : reduced ? "reduced access" : "warning";
    const Bytes& templ = reduced ? night.reducedTemplate : night.warningTemplate;
    subject = notices::ExpandNotice(templ, notices::DefaultSubject(kind, night.options.mailShot), record,
                                    bbs.config, [this] { return plat.Now(); })
                  .subject;
  }
  void LogDerating(std::int32_t userNumber, std::string_view name) override {
    platform::DateTime now = plat.Now();
    logLine = output::DeratingLine(now, now, userNumber, name);
  }
  void DeratingBeep() override { ++beeps; }
};

// The first check of the night's preparation that would end the run: its exit code and
// why, or 0. Loads the templates into night and switches notices off as the run would.
std::pair<int, std::string> Preparation(const Bbs& bbs, run::Run& night, std::int64_t usersSize,
                                        std::string& noticesOff) {
  platform::Platform& plat = bbs.plat;
  std::int64_t required = 2 * usersSize + 16384, free = plat.FreeSpace(bbs.bbsDirectory);
  if (required > free)
    return {4, "not enough disk space: " + std::to_string(required) + " bytes needed, " +
                   std::to_string(free) + " free"};
  if (!night.options.override) {
    platform::File stamp = plat.OpenForReading(bbs.bbsDirectory + "Tolvane.dat");
    if (stamp != platform::kNoFile) {
      std::optional<platform::DateTime> when = plat.ModificationTime(stamp);
      plat.Close(stamp);
      if (when && accounting::RunRefused(*when, plat.Now()))
        return {7, "the last good run was less than 24 hours ago (use /O to override)"};
    }
  }
  if (night.options.boardNo == 0) {
    noticesOff = "no message board given (/M)";
    return {0, ""};
  }
  std::optional<Bytes> boards = ReadIfPresent(plat, bbs.bbsDirectory + "Messages.ra");
  if (!boards) return {10, "MESSAGES.RA cannot be found"};
  std::size_t at = (night.options.boardNo - 1u) * 128u;
  if (boards->size() < at + 128 || (*boards)[at + 41] != 0)
    return {8, "board " + std::to_string(night.options.boardNo) + " is not a local board"};
  for (const char* name : {"msginfo.bbs", "msgtoidx.bbs", "msgidx.bbs", "msghdr.bbs", "msgtxt.bbs"}) {
    platform::File f = plat.OpenForReading(bbs.config.msgBasePath + name);
    if (f == platform::kNoFile) return {9, std::string(name) + " cannot be found in the message base"};
    plat.Close(f);
  }
  auto load = [&](const char* name, std::vector<std::uint8_t>& into) -> int {
    std::optional<Bytes> bytes = ReadIfPresent(plat, bbs.config.textFilesPath + name);
    if (!bytes) {
      if (noticesOff.empty()) noticesOff = std::string(name) + " is missing";
      return 0;
    }
    if (bytes->size() > kLongestTemplate) return 11;
    into = *bytes;
    return 0;
  };
  if (load(night.options.mailShot ? "Tolvanem.tpl" : "Tolvanew.tpl", night.warningTemplate))
    return {11, "a template is longer than 4096 bytes"};
  if (!night.options.mailShot && load("Tolvaner.tpl", night.reducedTemplate))
    return {11, "a template is longer than 4096 bytes"};
  if (!noticesOff.empty()) night.options.boardNo = 0;
  return {0, ""};
}

std::string Actions(const bbs::UserRecord& before, const bbs::UserRecord& after, bool accountable,
                    const run::AccountOptions& o) {
  if (!accountable) return "";
  if (o.mailShot) return o.boardNo ? "mail shot, enabled flag cleared" : "counted for the mail shot";
  if (before.credit <= 0) return "none: no credit left";
  std::string text = "debit";
  if (after.credit == 0) return text + ", de-rate to level " + std::to_string(after.security);
  bool warnedBefore = (before.flags[o.warningFlag.group - 1] & o.warningFlag.mask) != 0;
  if (after.credit <= o.warnDays) text += warnedBefore ? ", warned before" : ", warn";
  return text;
}

void AddTotal(Table& table, const char* name, std::int64_t value) { table.rows.push_back({name, value}); }

}  // namespace

int PreviewCommand(Context& context) {
  run::Run night(context.plat);
  try {
    run::SetDefaults(night);
    run::ReadCommandLine(night, context.args);
  } catch (const run::RunEnded&) {
    return kExitUsage;  // the run's own usage screen or report has been shown
  }
  Bbs bbs = LoadBbs(context.plat);
  const std::string usersName = bbs.config.msgBasePath + "USERS.BBS";
  std::optional<Bytes> usersBytes = ReadIfPresent(context.plat, usersName);
  std::string noticesOff;
  std::pair<int, std::string> ending{3, "USERS.BBS cannot be found in " + bbs.config.msgBasePath};
  if (usersBytes)
    ending = Preparation(bbs, night, static_cast<std::int64_t>(usersBytes->size()), noticesOff);
  const run::AccountOptions& o = night.options;

  Table users{{"number", "name", "credit", "security", "flags", "action", "notice"}, {},
              {true, false, true, true, false, false, false}};
  Table full{{"number", "name", "accountable", "actedOn", "creditBefore", "creditAfter", "securityBefore",
              "securityAfter", "flagsBefore", "flagsAfter", "action", "notice", "subject", "logLine"}, {}, {}};
  accounting::RunTotals totals;
  int notices = 0, logLines = 0;
  if (ending.first == 0) {
    for (const bbs::UserRecord& before : DecodeUsers(*usersBytes)) {
      ++totals.usersRead;
      totals.totalDownloadKb += before.downloadKb;
      totals.totalUploadKb += before.uploadKb;
      totals.totalDownloads += before.downloads;
      totals.totalUploads += before.uploads;
      bool accountable = accounting::IsAccountable(before, totals.usersRead, o);
      bbs::UserRecord after = before;
      Effects effects(bbs, night, context.plat);
      bool acted = accounting::ApplyAccountRules(after, o, totals, effects);
      notices += !effects.notice.empty();
      logLines += !effects.logLine.empty();
      std::string action = Actions(before, after, accountable, o);
      std::string notice = effects.notice.empty() ? "" : effects.notice + ": " + Shown(effects.subject);
      std::string flagsBefore = output::FlagsText(before).substr(0, 38);
      std::string flagsAfter = output::FlagsText(after).substr(0, 38);
      auto moved = [](std::int64_t b, std::int64_t a) {
        return a == b ? std::to_string(a) : std::to_string(b) + " -> " + std::to_string(a);
      };
      users.rows.push_back({totals.usersRead, Shown(after.name), moved(before.credit, after.credit),
                            moved(before.security, after.security),
                            FlagGroupsMoved(before, after),
                            action.empty() ? "not accountable" : action, notice});
      full.rows.push_back({totals.usersRead, Shown(after.name), accountable, acted, before.credit, after.credit,
                           before.security, after.security, flagsBefore, flagsAfter, action, effects.notice,
                           Shown(effects.subject), Shown(effects.logLine)});
    }
    ++totals.usersRead;  // the final read that finds the end of the file
  }

  Table sums{{"total", "value"}, {}, {false, true}};
  AddTotal(sums, "users", totals.usersRead > 0 ? totals.usersRead - 1 : 0);
  if (o.mailShot) {
    AddTotal(sums, "mailShotMessages", totals.pendingRenewals);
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

  std::string problem = usersBytes ? UserFileProblem(*usersBytes, BaseName(usersName)) : "";
  if (context.json) {
    Json json(context.out);
    json.BeginObject();
    json.Key("mode");
    json.String(o.mailShot ? "mailshot" : "account");
    json.Key("exitCode");
    json.Value(Cell(ending.first));
    json.Key("ending");
    json.String(ending.second);
    json.Key("board");
    json.Value(Cell(static_cast<int>(o.boardNo)));
    json.Key("noticesOff");
    json.String(noticesOff);
    json.Key("userFileProblem");
    json.String(problem);
    json.Key("users");
    json.Rows(full);
    json.Key("totals");
    json.BeginObject();
    for (const auto& row : sums.rows) {
      json.Key(row[0].text);
      json.Value(row[1]);
    }
    json.EndObject();
    json.EndObject();
    return 0;
  }
  context.out << "Preview of a run in " << (o.mailShot ? "MailShot" : "account") << " mode ("
              << "enabled " << FlagName(o.enabledFlag);
  if (!o.mailShot)
    context.out << ", warning " << FlagName(o.warningFlag) << ", lowered " << FlagName(o.lowerFlag)
                << ", " << o.warnDays << " warning days, reduced level " << o.reducedLevel;
  context.out << ", cut-off " << o.cutoffLevel << "); nothing is changed.\n";
  if (ending.first != 0) {
    context.out << "The run would end with exit code " << ending.first << ": " << ending.second
                << ". No user would change.\n";
    return 0;
  }
  context.out << (noticesOff.empty() ? "Notices go to board " + std::to_string(o.boardNo) + "."
                                     : "No notices: " + noticesOff + ".")
              << "\n\n";
  PrintTable(context.out, users);
  context.out << "\n";
  PrintTable(context.out, sums);
  context.out << "Ratios: kilobytes " << output::RatioText(totals.totalDownloadKb, totals.totalUploadKb)
              << " files " << output::RatioText(totals.totalDownloads, totals.totalUploads) << "\n";
  if (!problem.empty()) context.out << problem << ": the run copies those bytes unchanged\n";
  return 0;
}

}  // namespace inspect
