// The night killed before each of its file-changing system calls (SIGKILL), or
// signalled there (SIGTERM), then run again the same night: USERS.BBS must stand whole
// at every point, the retry must never debit twice, and the base must read cleanly.
#include <gtest/gtest.h>

#include <csignal>
#include <iostream>
#include <sstream>

#include "e2e/night_harness.h"

namespace {

namespace fs = std::filesystem;
using night_harness::NightBbs;
using testing_support::Bytes;
using testing_support::ReadFile;

struct SweepFigures {
  int points = 0, notWhole = 0, doubleDebit = 0, tornBase = 0;
  std::map<int, int> retryEndings;  // exit code of the retry, and how often
  // The first few points that broke each invariant, and how.
  std::vector<std::string> notWholeAt, doubleDebitAt, tornBaseAt;
};

void Note(std::vector<std::string>& at, const std::string& inject, const std::string& what,
          const testing_support::TracedCall& call) {
  if (at.size() < 4) at.push_back("  " + inject + ": " + what + "\n    at " + call.line.substr(0, 150) + "\n");
}

std::string Lines(const std::vector<std::string>& at) {
  std::string s;
  for (const auto& a : at) s += a;
  return s;
}

// Kills (or signals) the night at every file-changing call of an untouched night.
SweepFigures Sweep(bool board, const char* signalName) {
  SweepFigures f;
  testing_support::TempDir work;
  NightBbs bbs(work.path() / "bbs", board);
  const std::time_t now = std::time(nullptr);
  const std::time_t stamp = now - 3 * 86400, retryClock = now + 60;

  bbs.Build(stamp);
  const Bytes oldUsers = ReadFile(bbs.Users());
  const fs::path trace = work.path() / "trace";
  auto untouched = bbs.TracedNight(now, {"-y", "-o", trace.string()});
  EXPECT_EQ(untouched.exitCode, 0) << untouched.out << untouched.err;
  if (untouched.exitCode != 0) return f;
  const Bytes newUsers = ReadFile(bbs.Users());

  for (const auto& call : testing_support::ReadTrace(trace)) {
    if (!testing_support::ChangesFileUnder(call, bbs.dir.string())) continue;
    ++f.points;
    bbs.Build(stamp);
    const std::string inject =
        "inject=" + call.name + ":signal=" + signalName + ":when=" + std::to_string(call.nth);
    bbs.TracedNight(now, {"-o", "/dev/null", "-e", inject});
    if (!fs::exists(bbs.Users())) {
      ++f.notWhole;
      Note(f.notWholeAt, inject, "no USERS.BBS", call);
    } else if (Bytes current = ReadFile(bbs.Users()); current != oldUsers && current != newUsers) {
      ++f.notWhole;
      Note(f.notWholeAt, inject, "USERS.BBS neither the old records nor the new", call);
    }
    auto retry = bbs.Night(retryClock);
    ++f.retryEndings[retry.exitCode];
    if (fs::exists(bbs.Users())) {
      if (int user = night_harness::DoubleDebited(oldUsers, ReadFile(bbs.Users())); user >= 0) {
        ++f.doubleDebit;
        Note(f.doubleDebitAt, inject,
             "record " + std::to_string(user) + " debited twice, the retry ended " + std::to_string(retry.exitCode), call);
      }
    }
    if (board) {
      if (std::string problem = night_harness::BaseProblem(bbs.msgBase); !problem.empty()) {
        ++f.tornBase;
        Note(f.tornBaseAt, inject, problem + ", the retry ended " + std::to_string(retry.exitCode), call);
      }
    }
  }
  return f;
}

void Report(const SweepFigures& f, bool board, const char* signalName) {
  std::ostringstream line;
  line << "kill sweep " << (board ? "with a board" : "without a board") << ", " << signalName << ": "
       << f.points << " points tried; USERS.BBS not whole: " << f.notWhole
       << "; double debit on the retry: " << f.doubleDebit;
  if (board) line << "; base not clean after the retry: " << f.tornBase;
  line << "; retry endings:";
  for (auto [code, count] : f.retryEndings) line << " " << code << " x" << count;
  std::cout << line.str() << std::endl;
  ::testing::Test::RecordProperty("summary", line.str());
  EXPECT_GT(f.points, 10) << "the untouched night made too few file-changing calls to sweep";
  EXPECT_EQ(f.notWhole, 0) << Lines(f.notWholeAt);
  EXPECT_EQ(f.doubleDebit, 0) << Lines(f.doubleDebitAt);
  EXPECT_EQ(f.tornBase, 0) << Lines(f.tornBaseAt);
  // A refused retry (7) is the price of a kill between the stamp and the swap.
  for (auto [code, count] : f.retryEndings)
    EXPECT_TRUE(code == 0 || code == 7) << "the retry ended with " << code << ", " << count << " times";
}

class KillSweep : public ::testing::Test {
 protected:
  void SetUp() override { NIGHT_HARNESS_REQUIRE_TRACING(); }
};

TEST_F(KillSweep, WithoutBoardSigkill) {
  auto f = Sweep(false, "SIGKILL");
  Report(f, false, "SIGKILL");
}

TEST_F(KillSweep, WithoutBoardSigterm) {
  auto f = Sweep(false, "SIGTERM");
  Report(f, false, "SIGTERM");
}

TEST_F(KillSweep, WithBoardSigkill) {
  auto f = Sweep(true, "SIGKILL");
  Report(f, true, "SIGKILL");
}

TEST_F(KillSweep, WithBoardSigterm) {
  auto f = Sweep(true, "SIGTERM");
  Report(f, true, "SIGTERM");
}

}  // namespace
