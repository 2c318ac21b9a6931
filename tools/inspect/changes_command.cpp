// `changes`: what the last good run changed, USERS.OLD (the file it started from)
// against USERS.BBS (the file it left).
#include <algorithm>

#include "bbs_files.h"
#include "commands.h"
#include "flags.h"
#include "output.h"
#include "output/status_screen.h"

namespace inspect {

namespace {

// Credit 50 becoming 20 gives "50 -> 20"; an unchanged value is shown once.
std::string Moved(std::int64_t before, std::int64_t after) {
  return before == after ? std::to_string(after) : std::to_string(before) + " -> " + std::to_string(after);
}

}  // namespace

// Reads both files before writing anything, compares them record by record, and leaves damage to
// the end, so that the whole records of a damaged file are still shown.
int ChangesCommand(Context& context) {
  if (!context.args.empty()) return End(context, {kExitUsage, "changes: unknown argument " + context.args.front()});
  Outcome<Bbs> loaded = LoadBbs(context.plat);
  if (!loaded.Ok()) return End(context, loaded.TheFailure());
  Bbs& bbs = loaded.Value();
  const std::string oldName = bbs.config.msgBasePath + "USERS.OLD";
  const std::string newName = bbs.config.msgBasePath + "USERS.BBS";
  // Read with ReadIfPresent because a missing USERS.OLD has its own explanation, while a missing
  // USERS.BBS is a plain failure from ReadWhole.
  Outcome<std::optional<Bytes>> oldRead = ReadIfPresent(context.plat, oldName);
  if (!oldRead.Ok()) return End(context, oldRead.TheFailure());
  std::optional<Bytes>& oldBytes = oldRead.Value();
  if (!oldBytes)
    return End(context, {kExitMissing, oldName + ": not found; it is kept by a good run, so none has run here yet"});
  Outcome<Bytes> newRead = ReadWhole(context.plat, newName);
  if (!newRead.Ok()) return End(context, newRead.TheFailure());
  Bytes& newBytes = newRead.Value();
  std::vector<bbs::UserRecord> before = DecodeUsers(*oldBytes, bbs.Users()),
                              after = DecodeUsers(newBytes, bbs.Users());

  // Both tables get a row for the same users: plain folds before and after into one cell for
  // reading, full keeps them in separate columns for JSON.
  Table plain{{"number", "name", "credit", "security", "flags"}, {}, {true, false, true, true, false}};
  Table full{{"number", "name", "creditBefore", "creditAfter", "securityBefore", "securityAfter",
              "flagsBefore", "flagsAfter"}, {}, {}};
  // Records are paired by position, not by name. Those past the end of the shorter file are not
  // compared; the two user counts reveal them.
  std::size_t common = std::min(before.size(), after.size());
  for (std::size_t i = 0; i < common; ++i) {
    const bbs::UserRecord &b = before[i], &a = after[i];
    // Only these three fields make a user count as changed; a difference elsewhere in the record
    // goes unlisted.
    if (b.credit == a.credit && b.security == a.security && b.flags == a.flags) continue;
    std::int64_t number = static_cast<std::int64_t>(i);  // as the log numbers users
    plain.rows.push_back({number, Shown(a.name), Moved(b.credit, a.credit), Moved(b.security, a.security),
                          FlagGroupsMoved(b, a)});
    // The flags text holds four groups of 8 characters that start 10 apart, so the last one ends
    // at 3 * 10 + 8 = 38.
    full.rows.push_back({number, Shown(a.name), b.credit, a.credit, b.security, a.security,
                         output::FlagsText(b).substr(0, 38), output::FlagsText(a).substr(0, 38)});
  }
  if (context.json) {
    Json json(context.out);
    json.BeginObject();
    json.Key("usersBefore");
    json.Value(Cell(static_cast<std::int64_t>(before.size())));
    json.Key("usersAfter");
    json.Value(Cell(static_cast<std::int64_t>(after.size())));
    json.Key("changed");
    json.Rows(full);
    json.EndObject();
  } else {
    context.out << full.rows.size() << " of " << common << " users changed between "
                << Shown(BaseName(oldName)) << " and " << Shown(BaseName(newName)) << "\n";
    if (!plain.rows.empty()) PrintTable(context.out, plain);
    if (before.size() != after.size())
      context.out << "USERS.OLD holds " << before.size() << " users, USERS.BBS " << after.size()
                  << ": the files are not from one run\n";
  }
  // Pointers spare a copy of both files. The older file is checked first and the first problem
  // ends the command, so a problem in the second is then not mentioned. By now the answer is
  // complete, in JSON as well, and only the exit code and the message are added.
  for (const auto& [bytes, name] : {std::pair{&*oldBytes, &oldName}, std::pair{&newBytes, &newName}}) {
    std::string problem = UserFileProblem(*bytes, BaseName(*name), bbs.config.generation);
    if (!problem.empty()) return End(context, {kExitDamaged, problem});
  }
  return 0;
}

}  // namespace inspect
