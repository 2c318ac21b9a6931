// tolvane-inspect forecast end to end: its first night against the preview, the dates a
// few hand-made users are warned and de-rated on, the command lines it refuses, the
// --json document and the bars on a terminal and off it.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "e2e/json_value.h"
#include "e2e/tree_snapshot.h"
#include "support/bbs_fixture.h"
#include "support/pty_terminal.h"
#include "support/run_binary.h"
#include "support/traced_run.h"

namespace {

namespace fs = std::filesystem;
using testing_support::JsonValue;
using testing_support::ParseJson;
using testing_support::ProcessResult;
using testing_support::UserFields;

// TOLVANE_BINARY is the main program. The inspector and the sample BBS maker are looked for in the
// same directory, so the three must be built side by side.
const fs::path kBinaries = fs::path(TOLVANE_BINARY).parent_path();
const std::string kInspect = (kBinaries / "tolvane-inspect").string();

// Flag n of a group is bit n-1 of its byte, so kE | kW is 3. These masks must stay in step with
// the flag numbers in kOptions.
constexpr std::uint8_t kE = 1, kW = 2, kL = 4;  // /EA,1 /WA,2 /LA,3
// Neither /R nor /C is given here, so the reduced level 5 and the cut-off 20 that the tests below
// count on are the program's own defaults.
const std::vector<std::string> kOptions = {"/EA,1", "/WA,2", "/LA,3", "/D10", "/M1"};

// --json goes before the extra arguments, not after them: a case that ends in a bare --nights
// would otherwise take --json as its value and miss the error it is meant to provoke.
std::vector<std::string> Args(const char* command, std::vector<std::string> extra, bool json = false) {
  std::vector<std::string> args{command};
  if (json) args.push_back("--json");
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

// The first list is taken by value, so kOptions, which the tests share, is never changed.
std::vector<std::string> With(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A fixture BBS with a board, both account templates and the given users.
struct ForecastBbs : testing_support::FixtureBbs {
  std::map<std::string, std::string> env;
  explicit ForecastBbs(const std::vector<UserFields>& users) {
    WriteConfig();
    WriteUsers(users);
    testing_support::WriteFile(root / "MESSAGES.RA", testing_support::MakeBoards({0}));
    testing_support::WriteEmptyMessageBase(msgBase);
    // The hex escape ends at W, which is no hex digit, so this is byte 6 followed by the letter. A
    // code letter from A to F would be swallowed by the escape and need a split string.
    testing_support::WriteFile(txtFiles / "TOLVANEW.TPL", std::string("Renew soon, \x06W.\r\n"));
    testing_support::WriteFile(txtFiles / "TOLVANER.TPL", std::string("Level now \x06O.\r\n"));
    env["RA"] = root.string();
  }
};

ProcessResult Inspect(const std::map<std::string, std::string>& env, const std::vector<std::string>& args) {
  return testing_support::RunProcess(kInspect, args, env);
}

// The exit code is checked with EXPECT because ASSERT cannot be used in a function that returns a
// value. After a failure the output is still parsed, so later checks may fail as well.
JsonValue InspectJson(const std::map<std::string, std::string>& env, const std::vector<std::string>& args) {
  ProcessResult r = Inspect(env, args);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  return ParseJson(r.out);
}

// One user the rules act on: number, name, credit and level after the night.
using Acted = std::tuple<std::int64_t, std::string, std::int64_t, std::int64_t>;

// Night 1 of the forecast warns, de-rates and leaves alone exactly whom the preview does.
void ExpectFirstNightIsThePreview(const std::map<std::string, std::string>& env,
                                  const std::vector<std::string>& options) {
  JsonValue preview = InspectJson(env, Args("preview", options, true));
  // Three nights are asked for but night 1 alone is compared, which also shows that a longer
  // forecast leaves the first night as it is.
  JsonValue forecast = InspectJson(env, Args("forecast", With(options, {"--nights", "3"}), true));
  // ASSERT in a helper returns from the helper alone; the calling test goes on after it.
  ASSERT_EQ(preview["exitCode"].Int(), 0) << preview["ending"].string;
  // The lists of acted-on users are vectors, so their order must agree as well. Those left alone
  // are sets, compared by user number without regard to order.
  std::vector<Acted> warned, derated, expectWarned, expectDerated;
  std::set<std::int64_t> leftAlone, expectLeftAlone;
  for (const JsonValue& u : preview["users"].array) {
    const std::string& action = u["action"].string;
    Acted acted{u["number"].Int(), u["name"].string, u["creditAfter"].Int(), u["securityAfter"].Int()};
    // The length is tested first because size() - 6 is unsigned: for a text of 4 characters it
    // would wrap to a huge position and compare would throw std::out_of_range.
    if (action.size() >= 6 && action.compare(action.size() - 6, 6, ", warn") == 0) expectWarned.push_back(acted);
    if (action.find("de-rate") != std::string::npos) expectDerated.push_back(acted);
    // A user left alone counts here when the preview has a log line for them; one without a log
    // line is not expected in the forecast's list.
    if (action.rfind("left alone", 0) == 0 && !u["logLine"].string.empty()) expectLeftAlone.insert(u["number"].Int());
  }
  const JsonValue& night = forecast["nights"][0];
  for (const JsonValue& u : night["warned"].array)
    warned.emplace_back(u["number"].Int(), u["name"].string, u["credit"].Int(), u["security"].Int());
  // A de-rated entry has a level before and a level after, where a warned one has a single level.
  // Both are held against the preview's securityAfter.
  for (const JsonValue& u : night["derated"].array)
    derated.emplace_back(u["number"].Int(), u["name"].string, u["credit"].Int(), u["securityAfter"].Int());
  for (const JsonValue& u : forecast["leftAlone"].array) leftAlone.insert(u["number"].Int());
  EXPECT_EQ(warned, expectWarned);
  EXPECT_EQ(derated, expectDerated);
  EXPECT_EQ(leftAlone, expectLeftAlone);
  EXPECT_EQ(night["debited"].Int(), preview["totals"]["adjustedAccounts"].Int());
  EXPECT_EQ(forecast["noticesOff"].string, preview["noticesOff"].string);
  // Two empty lists would compare equal and prove nothing, so the user file has to yield at least
  // one warning and one de-rating.
  EXPECT_FALSE(expectWarned.empty() || expectDerated.empty()) << "the file should meet both";
}

TEST(InspectForecast, FirstNightIsThePreviewOnTheSampleBbs) {
  for (const char* generation : {"", "--ra2"}) {
    SCOPED_TRACE(*generation ? "RA 2.x" : "RA 1.x");
    testing_support::TempDir dir;
    std::vector<std::string> args{"--force", dir.path().string()};
    // The generation switch goes in front of --force and the directory; an empty string stands for
    // the maker's default and adds no argument.
    if (*generation) args.insert(args.begin(), generation);
    ProcessResult made = testing_support::RunProcess((kBinaries / "tolvane-sample-bbs").string(), args, {});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    // RA is given as a DOS path, so drive C: has to be mapped to the directory c inside the
    // temporary one.
    const std::map<std::string, std::string> env{{"TOLVANE_DRIVE_C", (dir.path() / "c").string()},
                                                 {"RA", "C:\\RA"}};
    // Taken once the sample BBS is made and before the inspector runs, so a difference later can
    // come from the preview or the forecast alone.
    const auto before = testing_support::TreeSnapshot(dir.path());
    ExpectFirstNightIsThePreview(env, {"/EA,1", "/WA,2", "/LA,3", "/M1"});
    EXPECT_EQ(testing_support::TreeSnapshot(dir.path()), before) << "a forecast changes nothing";
  }
}

TEST(InspectForecast, FirstNightIsThePreviewOnARandomUserFile) {
  // The fixed seed gives the same users on each run with one standard library. The distribution's
  // algorithm is left to the library, so another one may draw other users.
  std::mt19937 random(20270103);
  auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  std::vector<UserFields> users;
  for (int n = 0; n < 400; ++n) {
    UserFields u;
    u.name = "User " + std::to_string(n);
    // Braces evaluate their elements from left to right, which keeps the order of the draws, and
    // so the file, reproducible.
    u.flags = {static_cast<std::uint8_t>(pick(0, 255)), static_cast<std::uint8_t>(pick(0, 255)), 0, 0};
    // About one user in four gets a credit from -5 to 2, so that expired accounts and last days
    // are common; the others get 0 to 40, on both sides of the /D10 window.
    u.credit = static_cast<std::int16_t>(pick(0, 3) == 0 ? pick(-5, 2) : pick(0, 40));
    // Levels from 0 to 25 fall below, between and above the reduced level 5 and the cut-off 20.
    u.security = static_cast<std::int16_t>(pick(0, 25));
    users.push_back(u);
  }
  ForecastBbs bbs(users);
  // Callers online on three nodes, one of them a user the rules would not touch.
  testing_support::WriteFile(bbs.root / "USERON.BBS",
                             testing_support::MakeUseron({{"User 17", 1}, {}, {"User 101", 3}, {"User 230", 4}}));
  ExpectFirstNightIsThePreview(bbs.env, kOptions);
  // Each night goes on from the records the one before left: once de-rated, never again.
  JsonValue forecast = InspectJson(bbs.env, Args("forecast", With(kOptions, {"--nights", "60"}), true));
  // Inserting a number already in the set returns false, so a user de-rated on two different
  // nights fails the check.
  std::set<std::int64_t> derated;
  for (const JsonValue& night : forecast["nights"].array)
    for (const JsonValue& u : night["derated"].array) EXPECT_TRUE(derated.insert(u["number"].Int()).second);
}

// The default level 10 lies above the reduced level and below the cut-off, so flags and credit
// decide what happens to the user.
UserFields User(const std::string& name, std::uint8_t flagsA, std::int16_t credit, std::int16_t security = 10) {
  UserFields u;
  u.name = name;
  u.flags = {flagsA, 0, 0, 0};
  u.credit = credit;
  u.security = security;
  return u;
}

// Hand-made users whose dates are worked out on the calendar, from a night on
// 28-Dec-27 under /D10 /R5 /C20: across the year's end and 2028's leap day.
TEST(InspectForecast, WarnsAndDeratesOnTheDatesTheRulesGive) {
  // The table holds fixed calendar dates, so the program has to run under a clock that the test
  // can set.
  REQUIRE_FAKETIME();
  struct Expected {
    UserFields user;
    std::vector<std::string> events;  // "date event" in order
  };
  // Night 1 is 28-Dec-27, and a credit of c reaches 0 on night c. Under /D10 the warning comes on
  // night c - 10, or on night 1 if c is smaller. Nights 1 to 4 fall in December, so Cat's night 63
  // is 4 + 31 + 28, the 28th of February, and night 73 is 4 + 31 + 29 + 9, the 9th of March.
  const std::vector<Expected> table = {
      {User("Sam Sysop", kE, 1, 10), {}},                                    // record 1 is never accounted
      {User("Ann Window", kE, 11), {"28-Dec-27 warned", "07-Jan-28 de-rated"}},  // 10 left, then 10 nights
      {User("Ben Warned", kE | kW, 5), {"01-Jan-28 de-rated"}},              // warned before: no second warning
      {User("Cat Far", kE, 73), {"28-Feb-28 warned", "09-Mar-28 de-rated"}},    // night 63, night 73
      {User("Dan Online", kE, 1), {"29-Dec-27 de-rated"}},                   // online tonight, left alone
      {User("Eve Disabled", 0, 1), {}},
      {User("Fay High", kE, 1, 21), {}},                                     // above the cut-off
      {User("Gus Renewed", kE | kW | kL, 30), {"16-Jan-28 warned", "26-Jan-28 de-rated"}},  // flags cleared first
      {User("Hal Low", kE, 2, 3), {"28-Dec-27 warned", "29-Dec-27 de-rated"}},  // de-rated up to level 5
      {User("Ida Expired", kE, 0), {}},
  };
  std::vector<UserFields> users;
  // The order of the table sets the record numbers, which the checks on Sam, on Hal's place in the
  // list and on the printed user numbers depend on.
  for (const Expected& e : table) users.push_back(e.user);
  ForecastBbs bbs(users);
  testing_support::WriteFile(bbs.root / "USERON.BBS", testing_support::MakeUseron({{}, {"Dan Online", 2}}));
  std::map<std::string, std::string> env = testing_support::FrozenClockEnv("2027-12-28 12:00:00");
  // insert keeps a key that is already there, so the frozen clock's settings win over the
  // fixture's if both set the same one.
  env.insert(bbs.env.begin(), bbs.env.end());

  // Eighty nights reach past the last event, on night 73, and do not divide by seven, which gives
  // the short last week checked below.
  JsonValue forecast = InspectJson(env, Args("forecast", With(kOptions, {"--nights", "80"}), true));
  const JsonValue& nights = forecast["nights"];
  ASSERT_EQ(nights.array.size(), 80u);
  std::map<std::string, std::vector<std::string>> events;
  std::int64_t warned = 0, derated = 0;
  for (std::size_t n = 0; n < nights.array.size(); ++n) {
    const JsonValue& night = nights[n];
    EXPECT_EQ(night["night"].Int(), static_cast<std::int64_t>(n + 1));
    for (const char* kind : {"warned", "derated"})
      for (const JsonValue& u : night[kind].array) {
        // Entries are added night by night, so each user's list is already in date order, as the
        // table expects.
        events[u["name"].string].push_back(night["date"].string + (kind[0] == 'w' ? " warned" : " de-rated"));
        (kind[0] == 'w' ? warned : derated) += 1;
      }
  }
  // operator[] makes an empty list for a user who met no event, which then matches the {} in the
  // table.
  for (const Expected& e : table) EXPECT_EQ(events[e.user.name], e.events) << e.user.name;
  // The index is one less than the night: nights[62] is night 63, and the leap day follows as
  // night 64.
  EXPECT_EQ(nights[62]["isoDate"].string, "2028-02-28");
  EXPECT_EQ(nights[63]["isoDate"].string, "2028-02-29");
  EXPECT_EQ(forecast["leftAlone"][0]["name"].string, "Dan Online");
  EXPECT_EQ(forecast["leftAlone"][0]["node"].Int(), 2);
  // The de-rated keep credit 0 and get the reduced level, from below it too.
  EXPECT_EQ(nights[1]["derated"][1]["name"].string, "Hal Low");
  // Dan and Hal are both de-rated on the second night. Dan has the lower record number, so Hal is
  // entry 1.
  EXPECT_EQ(nights[1]["derated"][1]["securityBefore"].Int(), 3);
  EXPECT_EQ(nights[1]["derated"][1]["securityAfter"].Int(), 5);
  EXPECT_EQ(nights[1]["derated"][1]["credit"].Int(), 0);
  EXPECT_EQ(nights[0]["warned"][0]["credit"].Int(), 10);

  // Weeks of seven nights from tonight, the last one short; the totals add up.
  const JsonValue& weeks = forecast["weeks"];
  // 80 nights are 11 full weeks and 3 nights over, hence 12 entries.
  ASSERT_EQ(weeks.array.size(), 12u);
  EXPECT_EQ(weeks[0]["first"].string, "28-Dec-27");
  EXPECT_EQ(weeks[0]["last"].string, "03-Jan-28");
  // Ann and Hal, both warned on the first night.
  EXPECT_EQ(weeks[0]["warned"].Int(), 2);
  // Dan and Hal on 29-Dec-27 and Ben on 01-Jan-28.
  EXPECT_EQ(weeks[0]["derated"].Int(), 3);
  // Nights 78 to 80, the 14th to the 16th of March.
  EXPECT_EQ(weeks[11]["nights"].Int(), 3);
  EXPECT_EQ(weeks[11]["last"].string, "16-Mar-28");
  std::int64_t weekWarned = 0, weekDerated = 0;
  for (const JsonValue& w : weeks.array) weekWarned += w["warned"].Int(), weekDerated += w["derated"].Int();
  EXPECT_EQ(weekWarned, warned);
  EXPECT_EQ(weekDerated, derated);
  EXPECT_EQ(forecast["totals"]["warned"].Int(), warned);
  EXPECT_EQ(forecast["totals"]["derated"].Int(), derated);
  EXPECT_EQ(forecast["totals"]["nights"].Int(), 80);
  EXPECT_EQ(forecast["exitCode"].Int(), 0);
  EXPECT_EQ(forecast["laterExitCode"].Int(), 0);
  EXPECT_EQ(forecast["board"].Int(), 1);

  // The same as text: one line an event, in the log's date form, and a bar a week.
  ProcessResult text = Inspect(env, Args("forecast", With(kOptions, {"--nights", "14"})));
  ASSERT_EQ(text.exitCode, 0) << text.err;
  // Users numbered as the activity log numbers them, the system operator 0.
  for (const char* line : {"28-Dec-27  warned         1  Ann Window      10        10\n",
                           "29-Dec-27  de-rated       8  Hal Low          0    3 -> 5\n",
                           "28-Dec-27 to 03-Jan-28  2 ==    3 ###\n", "04-Jan-28 to 10-Jan-28  0       1 #\n",
                           "Online now, left alone tonight and acted on from the next night: Dan Online (user 4, node 2).\n"})
    EXPECT_NE(text.out.find(line), std::string::npos) << line << text.out;
  EXPECT_EQ(text.out.find('\x1b'), std::string::npos) << "no colour without a terminal";
}

// A night already run tonight: tonight changes nobody, tomorrow goes on as usual.
TEST(InspectForecast, ATonightAlreadyRunStartsWithTomorrow) {
  ForecastBbs bbs({User("Sam Sysop", kE, 1), User("Ann Window", kE, 11), User("Ben Lastday", kE, 1)});
  // A real night, which changes the files: Ann goes from 11 to 10 and is warned, Ben from 1 to 0
  // and is de-rated. It has to come before the forecast, which then finds tonight already run.
  ASSERT_EQ(testing_support::RunProcess(TOLVANE_BINARY, kOptions, bbs.env).exitCode, 0);
  JsonValue forecast = InspectJson(bbs.env, Args("forecast", With(kOptions, {"--nights", "2"}), true));
  // 7 is what a second run today would end with. It applies to tonight alone, so laterExitCode
  // stays 0.
  EXPECT_EQ(forecast["exitCode"].Int(), 7);
  EXPECT_EQ(forecast["laterExitCode"].Int(), 0);
  EXPECT_EQ(forecast["nights"][0]["debited"].Int(), 0);
  ASSERT_EQ(forecast["nights"][1]["debited"].Int(), 1);  // Ann, from the 10 the night left her
  // The real night has already warned Ann, so going from 10 to 9 brings no second warning.
  EXPECT_EQ(forecast["nights"][1]["warned"].array.size(), 0u);
  // An ending that every night would meet: nobody changes on any night.
  testing_support::WriteFile(bbs.txtFiles / "TOLVANEW.TPL", testing_support::Bytes(4097, 'x'));
  // /O sets aside the refusal of a night already run, so the ending that remains is the one the
  // template causes.
  JsonValue ended = InspectJson(bbs.env, Args("forecast", With(kOptions, {"/O"}), true));
  EXPECT_EQ(ended["laterExitCode"].Int(), 11);
  EXPECT_EQ(ended["totals"]["warned"].Int() + ended["totals"]["derated"].Int(), 0);
  ProcessResult text = Inspect(bbs.env, Args("forecast", With(kOptions, {"/O"})));
  // The forecast itself succeeds: the run's exit code 11 is a finding it prints, not its own exit
  // code.
  EXPECT_EQ(text.exitCode, 0);
  EXPECT_NE(text.out.find("The run would end with exit code 11 ("), std::string::npos) << text.out;
}

TEST(InspectForecast, RefusesMailShotAndNightsOutsideAYear) {
  ForecastBbs bbs({User("Sam Sysop", kE, 1), User("Ann Window", kE, 11)});
  struct Case {
    std::vector<std::string> args;
    std::string err;  // a piece of the line on standard error
  };
  const std::string range = "--nights takes a number of nights from 1 to 366";
  // A case with an empty err expects the run's own screen on standard output. The others expect
  // their message on standard error and nothing on standard output.
  const std::vector<Case> cases = {
      {{"/EA,1", "/M1"}, "MailShot mode"},
      {{"/EA,1"}, "MailShot mode"},
      {With(kOptions, {"--nights", "0"}), range + ", not \"0\""},
      {With(kOptions, {"--nights", "367"}), range + ", not \"367\""},
      {With(kOptions, {"--nights=-1"}), range},
      {With(kOptions, {"--nights", "2x"}), range},
      {With(kOptions, {"--nights", ""}), range},
      {With(kOptions, {"--nights"}), "--nights needs a number of nights"},
      {With(kOptions, {"--night", "7"}), "unknown argument --night"},
      {{"/EA,1", "/WA,1", "/LA,3"}, ""},  // two flags alike: the run's own report
      {{}, ""},                           // no option: the run's usage screen
  };
  const auto before = testing_support::TreeSnapshot(bbs.dir.path());
  for (const Case& c : cases) {
    // A refusal must look the same with --json: no JSON document is printed for it.
    for (bool json : {false, true}) {
      SCOPED_TRACE(testing::PrintToString(c.args) + (json ? " --json" : ""));
      ProcessResult r = Inspect(bbs.env, Args("forecast", c.args, json));
      EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
      if (c.err.empty()) {
        // The square is a character looked for in the run's own screens, which stands in for
        // comparing their whole text.
        EXPECT_NE(r.out.find("\u25a0"), std::string::npos) << r.out;
      } else {
        EXPECT_NE(r.err.find("tolvane-inspect: forecast: " + c.err), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
      }
    }
  }
  // Both ends of the range are allowed. The value is joined with = here, while the cases above
  // mostly pass it as a separate argument.
  for (const char* nights : {"1", "366"}) {
    JsonValue forecast = InspectJson(bbs.env, Args("forecast", With(kOptions, {"--nights=" + std::string(nights)}), true));
    EXPECT_EQ(forecast["nights"].array.size(), static_cast<std::size_t>(std::stoi(nights)));
  }
  EXPECT_EQ(InspectJson(bbs.env, Args("forecast", kOptions, true))["nights"].array.size(), 31u);  // the default
  // The snapshot was taken before the refused runs, so this covers them and the accepted forecasts
  // together.
  EXPECT_EQ(testing_support::TreeSnapshot(bbs.dir.path()), before);
}

// A week busier than a bar can hold: one mark for a round number of users, rounded up.
TEST(InspectForecast, ScalesBusyWeeksToRoundNumbersOfUsers) {
  std::vector<UserFields> users{User("Sam Sysop", kE, 1)};
  // With credit 11 these 45 are warned tonight and would be de-rated on night 11, beyond the 8
  // nights asked for, so they never reach the other bar.
  for (int n = 0; n < 45; ++n) users.push_back(User("Warned " + std::to_string(n), kE, 11));
  for (int n = 0; n < 3; ++n) users.push_back(User("Lastday " + std::to_string(n), kE, 1));
  ForecastBbs bbs(users);
  // Night 8 is a second week of one night in which nobody is warned or de-rated, which gives the
  // row with two zeros and no marks.
  ProcessResult r = Inspect(bbs.env, Args("forecast", With(kOptions, {"--nights", "8"})));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // At 5 users a mark, 45 warned give 9 marks, and 3 de-rated give 3 / 5 rounded up, 1 mark.
  for (const char* line : {"Each week: one = for every 5 users warned, one # for every 5 users de-rated, rounded up.\n",
                           "  45 =========   3 #\n", "   0             0\n"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
}

// On a terminal the bars are in colour, unless NO_COLOR asks for none.
TEST(InspectForecast, ColoursTheBarsOnlyOnATerminalWithoutNoColor) {
  if (!testing_support::PtyTerminal::HasEmulator()) GTEST_SKIP() << "built without libvterm";
  // Ann is warned and Ben de-rated tonight, so the one week's row holds both bars with a single
  // mark in each.
  ForecastBbs bbs({User("Sam Sysop", kE, 1), User("Ann Window", kE, 11), User("Ben Lastday", kE, 1)});
  for (bool noColor : {false, true}) {
    SCOPED_TRACE(noColor ? "NO_COLOR=1" : "colour");
    std::map<std::string, std::string> env = bbs.env;
    env["TERM"] = "xterm-256color";
    if (noColor) env["NO_COLOR"] = "1";
    testing_support::PtyTerminal term(testing_support::Window{100, 40, false});
    ASSERT_TRUE(term.Start(kInspect, Args("forecast", With(kOptions, {"--nights", "7"})), env));
    // The screen is read after the program has ended, so the rows are complete.
    ASSERT_EQ(term.WaitForExit(), 0);
    // Terminal rows count from 1. If no row matches, the search stops at the last one and the
    // checks on its text fail.
    int row = 1;
    while (row < term.Rows() && term.RowText(row).find(" 1 =") == std::string::npos) ++row;
    const std::string bars = term.RowText(row);
    ASSERT_NE(bars.find("1 ="), std::string::npos) << bars;
    ASSERT_NE(bars.find("1 #"), std::string::npos) << bars;
    // find counts from 0 and the terminal's columns from 1, hence the + 1. The checks above make
    // sure that both marks are there.
    const int warnedAt = static_cast<int>(bars.find('=')) + 1, deratedAt = static_cast<int>(bars.find('#')) + 1;
    if (noColor) {
      // -1 stands for the terminal's default foreground, meaning that no colour was set.
      EXPECT_EQ(term.Foreground(warnedAt, row), -1);
      EXPECT_EQ(term.Foreground(deratedAt, row), -1);
    } else {
      EXPECT_NE(term.Foreground(warnedAt, row), -1);
      EXPECT_NE(term.Foreground(deratedAt, row), -1);
      EXPECT_NE(term.Foreground(warnedAt, row), term.Foreground(deratedAt, row));
      // In "1 =" the digit stands two columns left of the mark, so this reads the colour of the
      // count itself.
      EXPECT_EQ(term.Foreground(warnedAt - 2, row), -1) << "the count keeps the terminal's own colour";
    }
  }
}

}  // namespace
