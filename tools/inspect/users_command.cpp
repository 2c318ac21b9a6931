// `users`: one line per record of USERS.BBS.
#include "accounting/account_rules.h"
#include "bbs/users_online_file.h"
#include "bbs_files.h"
#include "commands.h"
#include "flags.h"
#include "output.h"
#include "output/status_screen.h"

namespace inspect {
namespace {

// Why the night leaves a record alone, in the order its rules test it; empty when the
// record is accountable.
std::string WhyNotAccountable(const bbs::UserRecord& user, std::int32_t number,
                              const accounting::AccountOptions& options) {
  // The number passed in counts records from 1, unlike the user number shown in the table. The
  // caller takes an empty result as a yes, so a new reason must never return an empty text.
  switch (accounting::AccountabilityOf(user, number, options)) {
    case accounting::Accountability::kAccountable: return "";
    case accounting::Accountability::kFirstRecord: return "user 0, the system operator";
    case accounting::Accountability::kNotEnabled:
      return "enabled flag " + FlagName(options.enabledFlag) + " not set";
    // Leaves the switch for the return below, which builds its text from both numbers: level 21
    // with a cut-off of 20 gives "security level 21 above the cut-off 20".
    case accounting::Accountability::kAboveCutoff: break;
  }
  return "security level " + std::to_string(user.security) + " above the cut-off " +
         std::to_string(options.cutoffLevel);
}

}  // namespace

int UsersCommand(Context& context) {
  accounting::AccountOptions options;
  // Takes the accountability options out of the arguments and hands back the rest. This command
  // has no others, so any leftover is an error, reported before a file is read.
  Outcome<std::vector<std::string>> rest = ReadAccountability(context.args, options);
  if (!rest.Ok()) return End(context, rest.TheFailure());
  if (!rest.Value().empty()) return End(context, {kExitUsage, "users: unknown argument " + rest.Value().front()});
  Outcome<Bbs> loaded = LoadBbs(context.plat);
  if (!loaded.Ok()) return End(context, loaded.TheFailure());
  Bbs& bbs = loaded.Value();
  const std::string fileName = bbs.config.msgBasePath + "USERS.BBS";
  Outcome<Bytes> read = ReadWhole(context.plat, fileName);
  if (!read.Ok()) return End(context, read.TheFailure());
  const Bytes& bytes = read.Value();
  // A file of the other generation would be read as rows of garbage: refused first.
  if (std::optional<bbs::UserFileMisfit> misfit = bbs::CheckUserFileFit(bytes.size(), bbs.config.generation))
    return End(context, {kExitDamaged, std::string(BaseName(fileName)) + ": " + misfit->reason});

  Table table{{"number", "name", "credit", "security", "flags"}, {}, {true, false, true, true, false}};
  // The accountability columns appear only when an enabled flag was given. Cells are pushed in the
  // order of the columns: accountable, then why (JSON alone), then online. A change to one order
  // must be made in the other.
  bool accountability = options.enabledFlag.Present();
  if (accountability) {
    table.columns.push_back("accountable");
    if (context.json) table.columns.push_back("why");
  }
  // Callers online now, whose records a night would leave alone.
  const bbs::UsersOnline online = bbs::ReadUsersOnline(context.plat, bbs.config);
  const bool anyOnline = !online.callers.empty();
  if (anyOnline) table.columns.push_back("online");
  // Numbered as the activity log numbers users: the system operator is 0.
  std::int32_t number = -1;
  for (const bbs::UserRecord& user : DecodeUsers(bytes, bbs.Users())) {
    // Counts up from -1 before use, so the first record is shown as 0.
    ++number;
    std::vector<Cell> row{number, Shown(user.name), user.credit, user.security,
                          output::FlagsText(user).substr(0, 38)};
    if (accountability) {
      // The + 1 turns the shown user number into the record number counted from 1. Without it the
      // system operator would go in as 0 and the first caller as 1.
      std::string why = WhyNotAccountable(user, number + 1, options);
      if (context.json) {
        row.push_back(Cell(why.empty()));
        row.push_back(Cell(why));
      } else {
        row.push_back(Cell(why.empty() ? "yes" : "no: " + why));
      }
    }
    // JSON keeps the column numeric, with node 0 for a user who is not online. The text table
    // leaves that cell blank, and otherwise reads like "node 3, hidden: left alone".
    if (anyOnline) {
      const bbs::CallerOnline* caller = bbs::FindCallerOnline(online, user.name);
      if (context.json) {
        row.push_back(caller ? caller->node : 0);
      } else {
        row.push_back(caller ? "node " + std::to_string(caller->node) + (caller->hidden ? ", hidden" : "") +
                                   ": left alone"
                             : "");
      }
    }
    table.rows.push_back(std::move(row));
  }
  // Both formats print the same finished table, so no output has begun while records are still
  // being decoded.
  if (context.json) {
    Json json(context.out);
    json.BeginObject();
    json.Key("file");
    json.String(Shown(fileName));
    json.Key("generation");
    json.String(bbs::GenerationName(bbs.config.generation));
    if (accountability) {
      json.Key("enabledFlag");
      json.String(FlagName(options.enabledFlag));
      json.Key("cutoffLevel");
      json.Value(Cell(static_cast<std::int64_t>(options.cutoffLevel)));
    }
    // Written in either case, and empty when the online list could be read. It separates "nobody
    // is online", where the online column is also absent, from "not known".
    json.Key("onlineProblem");
    json.String(online.known ? "" : Shown(online.problem));
    json.Key("users");
    json.Rows(table);
    json.EndObject();
  } else {
    PrintTable(context.out, table);
    if (!online.known)
      context.out << "Who is online is not known (" << Shown(online.problem) << "): a night leaves no record alone.\n";
  }
  // Comes after the output on purpose of order: the rows that could be decoded are shown first,
  // and the problem then decides the exit code.
  std::string problem = UserFileProblem(bytes, BaseName(fileName), bbs.config.generation);
  if (!problem.empty()) return End(context, {kExitDamaged, problem});
  return 0;
}

}  // namespace inspect
