// `forecast`: who the coming nights warn and de-rate, when nobody's credit is renewed.
// The night's own account rules run forward over copies of the records, one night at a
// time, in memory; nothing is written. Tonight is what `preview` shows (callers online
// now left alone); on the nights after it nobody is online.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <numeric>

#include "accounting/account_rules.h"
#include "bbs/date_text.h"
#include "bbs/users_online_file.h"
#include "bbs_files.h"
#include "commands.h"
#include "dry_night.h"
#include "output.h"
#include "platform/read_only_platform.h"
#include "run/command_line.h"
#include "run/night.h"

namespace inspect {

namespace {

constexpr int kDefaultNights = 31;
// The messages in TakeNights spell out 366 and must change together with this.
constexpr int kMostNights = 366;
// The most marks a bar may have before PrintWeeks lets one mark stand for more users.
constexpr std::size_t kBarRoom = 20;

// The rules' other effects: who was warned or de-rated shows in the records themselves.
struct NoEffects : accounting::RuleEffects {
  void SetStatusText(std::string_view) override {}
  void PostNotice(accounting::NoticeKind, const bbs::UserRecord&) override {}
  void LogDerating(std::int32_t, std::string_view) override {}
  void DeratingBeep() override {}
};

// One user's warning or de-rating on one night. The number counts from 0, and the credit is what
// is left after that night's rules.
struct Event {
  std::int32_t number;
  std::string name;  // as shown, UTF-8
  std::int32_t credit, securityBefore, securityAfter;
};

// One entry for each night asked for, even one that does not run; such a night has its date, no
// debits and empty lists.
struct NightAhead {
  platform::DateTime date;
  std::int32_t debited = 0;
  std::vector<Event> warned, derated;
};

// The calendar day `days` after `day`.
platform::DateTime DaysLater(const platform::DateTime& day, int days) {
  namespace c = std::chrono;
  const c::year_month_day start{c::year{day.year}, c::month{static_cast<unsigned>(day.month)},
                                c::day{static_cast<unsigned>(day.day)}};
  // Going through sys_days carries over month ends and leap days: one day after 31 January is 1
  // February. Only year, month and day are set in the result; its other fields keep their
  // defaults.
  const c::year_month_day later{c::sys_days{start} + c::days{days}};
  platform::DateTime out;
  out.year = static_cast<int>(later.year());
  out.month = static_cast<int>(static_cast<unsigned>(later.month()));
  out.day = static_cast<int>(static_cast<unsigned>(later.day()));
  return out;
}

std::string IsoDate(const platform::DateTime& d) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.year, d.month, d.day);
  return text;
}

// Takes --nights N (or --nights=N) out of args; a Failure for a count outside 1..366 or
// an argument of the inspector's own form that forecast does not know.
Outcome<int> TakeNights(std::vector<std::string>& args) {
  int nights = kDefaultNights;
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // The run's own arguments pass through in their order, for ReadCommandLine to judge.
    if (arg.rfind("--", 0) != 0) {
      rest.push_back(arg);
      continue;
    }
    std::string value;
    if (arg == "--nights") {
      // The next argument is taken as the count whatever it looks like; if it is another option,
      // the number check below refuses it.
      if (i + 1 == args.size()) return Failure{kExitUsage, "forecast: --nights needs a number of nights, 1 to 366"};
      value = args[++i];
    } else if (arg.rfind("--nights=", 0) == 0) {
      value = arg.substr(std::string("--nights=").size());
    } else {
      return Failure{kExitUsage, "forecast: unknown argument " + arg};
    }
    int n = 0;
    // The number must fill the whole value: "12x" stops early and is refused, and so are an empty
    // value and one too large for an int.
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), n);
    if (error != std::errc() || end != value.data() + value.size() || n < 1 || n > kMostNights)
      return Failure{kExitUsage, "forecast: --nights takes a number of nights from 1 to 366, not \"" + value + "\""};
    // Given twice, the last count wins.
    nights = n;
  }
  // Replaced only on success; after a Failure the caller's arguments are still as they were.
  args = rest;
  return nights;
}

bool Raised(const bbs::UserRecord& record, const accounting::FlagRef& flag) {
  return flag.IsRaisedIn(record.flags);
}

// Plays the nights forward on the records. Night 0 is tonight: it runs only when
// `tonightRuns`, and leaves alone the callers online; the later nights run when
// `laterRun`, with nobody online.
std::vector<NightAhead> PlayNights(std::vector<bbs::UserRecord>& records, const accounting::AccountOptions& o,
                                   const bbs::UsersOnline& online, const platform::DateTime& today, int count,
                                   bool tonightRuns, bool laterRun) {
  // The records are changed in place, each night starting from what the one before left, so the
  // caller must take anything it needs about tonight's state beforehand.
  std::vector<NightAhead> nights;
  NoEffects effects;
  // The records the rules may still act on. One they leave alone one night they leave
  // as it is, so they leave it alone every night after: it drops out, and each night
  // costs only the users still in credit.
  std::vector<std::size_t> active(records.size());
  std::iota(active.begin(), active.end(), std::size_t{0});
  for (int n = 0; n < count; ++n) {
    // This reference holds for one turn of the loop only, since the next emplace_back may move the
    // vector's elements.
    NightAhead& night = nights.emplace_back();
    night.date = DaysLater(today, n);
    // A night that does not run keeps its dated entry, so the result has count entries and an
    // index is the number of days from today.
    if (!(n == 0 ? tonightRuns : laterRun)) continue;
    // The list is compacted while it is read: kept never passes the read position, so no unread
    // index is overwritten. If 1 drops out of {0, 1, 2, 3}, the list becomes {0, 2, 3} and is cut
    // to 3.
    std::size_t kept = 0;
    for (std::size_t i : active) {
      bbs::UserRecord& record = records[i];
      // The rules number users from 1, while the events below count from 0.
      const std::int32_t number = static_cast<std::int32_t>(i + 1);
      if (!accounting::WouldActOn(record, number, o)) continue;
      active[kept++] = i;
      // This test must follow the line that keeps the index. A caller online is passed over
      // tonight but stays in the list for tomorrow; the other way round, the user would drop out
      // of the whole forecast.
      if (n == 0 && bbs::FindCallerOnline(online, record.name)) continue;
      // Fresh totals for each record, so that lowered tells about this user alone.
      accounting::RunTotals totals;
      // Taken before the rules change the record: only a flag that goes up tonight makes a
      // warning, so a user warned earlier is not listed again each night.
      const bool warnedBefore = Raised(record, o.warningFlag);
      const std::int32_t securityBefore = record.security;
      accounting::ApplyAccountRules(record, number, o, totals, effects);
      night.debited += totals.adjusted;
      // De-rating is tested first, so a user is listed once a night at most. One who is neither
      // warned nor de-rated still counts in the totals but makes no event.
      std::vector<Event>* list = totals.lowered > 0                              ? &night.derated
                                 : !warnedBefore && Raised(record, o.warningFlag) ? &night.warned
                                                                                  : nullptr;
      // Shown as the activity log numbers users: the system operator is 0.
      if (list) list->push_back(Event{number - 1, Shown(record.name), record.credit, securityBefore, record.security});
    }
    active.resize(kept);
  }
  return nights;
}

struct Week {
  // Both ends are included, so a week of a single night has first equal to last.
  std::size_t first = 0, last = 0;  // indexes of its nights
  std::size_t warned = 0, derated = 0;
};

// Groups the nights by sevens from the first night, not by calendar week. The default 31 nights
// give five weeks, the last being nights 28 to 30.
std::vector<Week> Weeks(const std::vector<NightAhead>& nights) {
  std::vector<Week> weeks;
  for (std::size_t n = 0; n < nights.size(); ++n) {
    // True at n = 0, so weeks is not empty when back() is called.
    if (n % 7 == 0) weeks.push_back(Week{n, n, 0, 0});
    Week& week = weeks.back();
    week.last = n;
    week.warned += nights[n].warned.size();
    week.derated += nights[n].derated.size();
  }
  return weeks;
}

// The colours of the bars on a terminal that shows colour: warned in yellow, de-rated in
// light red, as PC attributes through the terminal's own capabilities. All empty without
// a terminal or with NO_COLOR.
struct Paint {
  std::string warned, derated, plain;
};

Paint PaintFor(const platform::TermCaps* terminal) {
  // Without colour the three strings stay empty, and bar() can join them in without a test.
  if (!terminal || terminal->noColour || terminal->colours < 8) return {};
  const platform::Style style{platform::ColourMode::kForeground, 0x07};
  return {platform::RenditionBytes(0x0E, style, *terminal), platform::RenditionBytes(0x0C, style, *terminal),
          platform::RenditionBytes(0x07, style, *terminal)};
}

std::string WeekText(const std::vector<NightAhead>& nights, const Week& week) {
  std::string text = bbs::DateDDMonYY(nights[week.first].date);
  // A last week of one night shows its date alone.
  if (week.last != week.first) text += " to " + bbs::DateDDMonYY(nights[week.last].date);
  return text;
}

// One bar a week for the warned and one for the de-rated, each mark one user, or one
// for every `scale` users, rounded up, when the busiest week would not fit in kBarRoom
// marks.
void PrintWeeks(std::ostream& out, const std::vector<NightAhead>& nights, const Paint& paint) {
  const std::vector<Week> weeks = Weeks(nights);
  // The largest count of either kind in any week. Both columns share the scale it sets, so their
  // bars can be compared.
  std::size_t most = 0;
  for (const Week& w : weeks) most = std::max({most, w.warned, w.derated});
  // A round number of users a mark (1, 2, 5, 10, 20, 50, ...), so the bars read easily.
  std::size_t scale = 1, decade = 1;
  // For 130 users, a scale of 1 needs 130 marks, 2 needs 65 and 5 needs 26, all over 20; the third
  // step raises decade to 10, which needs 13 and stops. Each third step starts the next decade.
  for (int step = 1; (most + scale - 1) / scale > kBarRoom; ++step) {
    if (step % 3 == 0) decade *= 10;
    scale = decade * (step % 3 == 0 ? 1 : step % 3 == 1 ? 2 : 5);
  }
  const std::size_t countWidth = std::to_string(most).size();
  // The warned column holds its heading at least.
  const std::size_t heading = std::string("warned").size();
  // With at most 2 users a week the bars need 2 marks, but the count, a blank and 4 marks' room
  // make up the 6 letters of "warned". The comparison keeps the unsigned subtraction from going
  // below zero.
  const std::size_t barWidth = std::max((most + scale - 1) / scale, heading > countWidth + 1 ? heading - countWidth - 1 : 0);
  // Only adds blanks: a text wider than the column is left whole.
  auto pad = [](std::string text, std::size_t width, bool right) {
    std::string room(width > text.size() ? width - text.size() : 0, ' ');
    return right ? room + text : text + room;
  };
  auto bar = [&](std::size_t count, char mark, const std::string& colour, bool last) {
    // Rounding up gives even one user a mark; at 10 users a mark, 11 users get two.
    const std::size_t marks = (count + scale - 1) / scale;
    std::string text = pad(std::to_string(count), countWidth, true);
    if (marks > 0) text += " " + colour + std::string(marks, mark) + paint.plain;
    // The blanks are counted from the marks, not from the text's length, because colour bytes take
    // no room on the screen. Without marks the blank after the count is missing too, so one more
    // is added. No count exceeds most, so marks cannot exceed barWidth.
    return last ? text : text + std::string(barWidth - marks + (marks > 0 ? 0 : 1), ' ');
  };
  const std::string users = scale == 1 ? "user" : std::to_string(scale) + " users";
  out << "Each week: one = for every " << users << " warned, one # for every " << users << " de-rated"
      << (scale == 1 ? "" : ", rounded up") << ".\n";
  // A sample of a full range gives the width, 22 characters.
  const std::size_t weekWidth = std::string("01-Jan-27 to 07-Jan-27").size();
  out << pad("week", weekWidth, false) << "  " << pad("warned", countWidth + 1 + barWidth, false) << "  de-rated\n";
  for (const Week& w : weeks)
    out << pad(WeekText(nights, w), weekWidth, false) << "  " << bar(w.warned, '=', paint.warned, false) << "  "
        << bar(w.derated, '#', paint.derated, true) << "\n";
}

void WriteJson(std::ostream& stream, const accounting::AccountOptions& o, const std::vector<NightAhead>& nights,
               const DryEnding& tonight, const DryEnding& later,
               const std::string& noticesOff, const std::string& problem, const bbs::UsersOnline& online,
               const Table& leftAlone) {
  // Writes the forecast as one object. Each key must be followed directly by its value, so the
  // order of these calls is the layout of the output.
  Json json(stream);
  json.BeginObject();
  json.Key("mode");
  // Fixed, because ForecastCommand turns MailShot mode away before it gets here.
  json.String("account");
  json.Key("exitCode");
  // The two endings differ only when tonight's run has already happened. A night that runs has
  // code 0 and an empty reason.
  json.Value(Cell(tonight.code));
  json.Key("ending");
  json.String(tonight.reason);
  json.Key("laterExitCode");
  json.Value(Cell(later.code));
  json.Key("laterEnding");
  json.String(later.reason);
  json.Key("board");
  json.Value(Cell(static_cast<int>(o.boardNo)));
  json.Key("noticesOff");
  json.String(noticesOff);
  json.Key("userFileProblem");
  json.String(problem);
  json.Key("onlineProblem");
  json.String(online.known ? "" : Shown(online.problem));
  json.Key("leftAlone");
  json.Rows(leftAlone);
  // Added up while the nights are written and used for the totals at the end.
  std::size_t warned = 0, derated = 0;
  json.Key("nights");
  json.BeginArray();
  for (std::size_t n = 0; n < nights.size(); ++n) {
    const NightAhead& night = nights[n];
    warned += night.warned.size();
    derated += night.derated.size();
    Table warnedRows{{"number", "name", "credit", "security"}, {}, {}};
    for (const Event& e : night.warned) warnedRows.rows.push_back({e.number, e.name, e.credit, e.securityAfter});
    Table deratedRows{{"number", "name", "credit", "securityBefore", "securityAfter"}, {}, {}};
    for (const Event& e : night.derated)
      deratedRows.rows.push_back({e.number, e.name, e.credit, e.securityBefore, e.securityAfter});
    json.BeginObject();
    json.Key("night");
    // Nights and weeks are numbered from 1 here, though their indexes start at 0.
    json.Value(Cell(static_cast<std::int64_t>(n + 1)));
    json.Key("date");
    json.String(bbs::DateDDMonYY(night.date));
    json.Key("isoDate");
    json.String(IsoDate(night.date));
    json.Key("debited");
    json.Value(Cell(night.debited));
    json.Key("warned");
    json.Rows(warnedRows);
    json.Key("derated");
    json.Rows(deratedRows);
    json.EndObject();
  }
  json.EndArray();
  json.Key("weeks");
  json.BeginArray();
  const std::vector<Week> weeks = Weeks(nights);
  for (std::size_t w = 0; w < weeks.size(); ++w) {
    json.BeginObject();
    json.Key("week");
    json.Value(Cell(static_cast<std::int64_t>(w + 1)));
    json.Key("first");
    json.String(bbs::DateDDMonYY(nights[weeks[w].first].date));
    json.Key("last");
    json.String(bbs::DateDDMonYY(nights[weeks[w].last].date));
    json.Key("nights");
    // Both ends count: nights 28 to 30 are 30 - 28 + 1 = 3.
    json.Value(Cell(static_cast<std::int64_t>(weeks[w].last - weeks[w].first + 1)));
    json.Key("warned");
    json.Value(Cell(static_cast<std::int64_t>(weeks[w].warned)));
    json.Key("derated");
    json.Value(Cell(static_cast<std::int64_t>(weeks[w].derated)));
    json.EndObject();
  }
  json.EndArray();
  json.Key("totals");
  json.BeginObject();
  json.Key("nights");
  json.Value(Cell(static_cast<std::int64_t>(nights.size())));
  json.Key("warned");
  json.Value(Cell(static_cast<std::int64_t>(warned)));
  json.Key("derated");
  json.Value(Cell(static_cast<std::int64_t>(derated)));
  json.EndObject();
  json.EndObject();
}

}  // namespace

// Checks the arguments, prepares tonight and if need be tomorrow, plays the nights in memory and
// then prints them. Three cases come out of the preparation: both tonight and the later nights
// run, only the later ones run, or none do.
int ForecastCommand(Context& context) {
  // Comes before ReadCommandLine, which is to see only the arguments meant for the run.
  Outcome<int> taken = TakeNights(context.args);
  if (!taken.Ok()) return End(context, taken.TheFailure());
  const int count = taken.Value();
  platform::ReadOnlyPlatform readOnly(context.plat);
  platform::Result<accounting::AccountOptions> options = run::ReadCommandLine(context.args);
  if (!options.Ok()) {
    // The run's own usage screen or report says what is wrong.
    run::RunProgram(readOnly, context.args);
    // RunProgram wrote to the read-only platform's console, so its text has to be passed on here.
    context.out << readOnly.ConsoleText();
    return kExitUsage;
  }
  if (options.Value().mailShot)
    return End(context, {kExitUsage,
                         "forecast: MailShot mode (/E without /W and /L) posts once and has no coming nights; "
                         "give /W and /L for the account nights"});
  Outcome<Bbs> loaded = LoadBbs(context.plat);
  if (!loaded.Ok()) return End(context, loaded.TheFailure());
  Bbs& bbs = loaded.Value();
  // Night gets the read-only platform, and the same object is handed to PrepareDryNight, which
  // takes the report from its console text.
  run::Night night(readOnly, run::NightPlan{options.Value(), bbs.bbsDirectory, bbs.config});
  std::string noticesOff;
  Outcome<DryEnding> prepared = PrepareDryNight(night, readOnly, noticesOff);
  if (!prepared.Ok()) return End(context, prepared.TheFailure());
  const DryEnding tonight = prepared.Value();
  // Refused tonight because tonight's run has happened: tomorrow's night meets the
  // checks that come after the once-a-day one.
  DryEnding later = tonight;
  if (tonight.name == platform::EndingName::kRanToday) {
    // Starts from the options as parsed, not from the plan that the first preparation has worked
    // on.
    accounting::AccountOptions tomorrow = options.Value();
    tomorrow.override = true;
    // A platform of its own keeps tonight's report out of this console text; ReportReason would
    // otherwise find tonight's lines first.
    platform::ReadOnlyPlatform nextReadOnly(context.plat);
    run::Night next(nextReadOnly, run::NightPlan{tomorrow, bbs.bbsDirectory, bbs.config});
    // noticesOff is still empty here, as PrepareDryNight needs: the first call returned at the
    // ending, before it could set it.
    Outcome<DryEnding> preparedLater = PrepareDryNight(next, nextReadOnly, noticesOff);
    if (!preparedLater.Ok()) return End(context, preparedLater.TheFailure());
    later = preparedLater.Value();
  }
  const accounting::AccountOptions& o = night.Plan().options;

  std::vector<bbs::UserRecord> records;
  std::string problem;
  // If tonight runs, later is a copy of it and runs too, so this covers both cases. When nothing
  // runs, the user file is not read, records stays empty and the nights come out without events.
  if (later.Runs()) {
    const std::string usersName = bbs.config.msgBasePath + "USERS.BBS";
    Outcome<Bytes> read = ReadWhole(context.plat, usersName);
    if (!read.Ok()) return End(context, read.TheFailure());
    const Bytes& usersBytes = read.Value();
    records = DecodeUsers(usersBytes, bbs.Users());
    problem = UserFileProblem(usersBytes, BaseName(usersName), bbs.config.generation);
  }
  const bbs::UsersOnline online = bbs::ReadUsersOnline(readOnly, bbs.config);
  Table leftAlone{{"number", "name", "node"}, {}, {}};
  // Must be done before PlayNights changes the records, since WouldActOn has to judge them as they
  // are tonight. Callers the rules would leave alone anyway are not listed.
  if (tonight.Runs())
    for (std::size_t i = 0; i < records.size(); ++i)
      if (const bbs::CallerOnline* caller = bbs::FindCallerOnline(online, records[i].name))
        if (accounting::WouldActOn(records[i], static_cast<std::int32_t>(i + 1), o))
          leftAlone.rows.push_back({static_cast<std::int64_t>(i), Shown(records[i].name), caller->node});
  const platform::DateTime today = context.plat.Now();
  const std::vector<NightAhead> nights =
      PlayNights(records, o, online, today, count, tonight.Runs(), later.Runs());

  // The command answers with 0 even when the run itself would fail; that code is in the object, as
  // it is in the text below.
  if (context.json) {
    WriteJson(context.out, o, nights, tonight, later, noticesOff, problem, online, leftAlone);
    return 0;
  }
  std::ostream& out = context.out;
  out << "Forecast of " << count << (count == 1 ? " night" : " nights") << " in " << OptionsText(o) << ", "
      << bbs::DateDDMonYY(nights.front().date);
  if (count > 1) out << " to " << bbs::DateDDMonYY(nights.back().date);
  out << ", if no credit is renewed; nothing is changed.\n";
  // Past this point the later nights run, so a tonight that does not run can only mean that the
  // run has already been made today.
  if (!later.Runs()) {
    out << "The run would end with exit code " << later.code << " (" << later.reason
        << ") every night; no user would change.\n";
    return 0;
  }
  if (!tonight.Runs())
    out << "A run now would end with exit code " << tonight.code << " (" << tonight.reason
        << "): tonight's run has happened, so tonight changes nobody and the nights after it run as usual.\n";
  out << (noticesOff.empty() ? "Notices go to board " + std::to_string(o.boardNo) + "."
                             : "No notices: " + noticesOff + ".")
      << "\n";
  if (!online.known) {
    out << "Who is online is not known (" << Shown(online.problem) << "): no record is left alone tonight.\n";
  } else if (!leftAlone.rows.empty()) {
    out << "Online now, left alone tonight and acted on from the next night:";
    for (const auto& row : leftAlone.rows) out << " " << row[1].text << " (user " << row[0].text << ", node " << row[2].text << ")";
    out << ".\n";
  }
  out << "\n";
  Table events{{"date", "event", "number", "name", "credit", "security"}, {}, {false, false, true, false, true, true}};
  // Rows go by night, with the warned before the de-rated on each. A de-rating shows the security
  // level before and after, a warning only the level after.
  for (const NightAhead& n : nights) {
    const std::string date = bbs::DateDDMonYY(n.date);
    for (const Event& e : n.warned)
      events.rows.push_back({date, "warned", e.number, e.name, e.credit, e.securityAfter});
    for (const Event& e : n.derated)
      events.rows.push_back({date, "de-rated", e.number, e.name, e.credit,
                             std::to_string(e.securityBefore) + " -> " + std::to_string(e.securityAfter)});
  }
  if (events.rows.empty())
    out << "No user is warned or de-rated on these nights.\n";
  else
    PrintTable(out, events);
  out << "\n";
  PrintWeeks(out, nights, PaintFor(context.terminal));
  // A damaged tail is only mentioned here and the exit code stays 0, unlike in `changes`, which
  // ends with kExitDamaged.
  if (!problem.empty()) out << problem << ": the run copies those bytes unchanged\n";
  return 0;
}

}  // namespace inspect
