// The power cut at every point of a night: the night runs on an ext4 file system of its
// own (a loop device with direct I/O, a long commit interval), is stopped before each of
// its file-changing system calls (and once at its end), and the device's image is copied
// as it stands and mounted, so that the journal replays as after a power cut. On that
// copy USERS.BBS must be old or new and whole, new records must come with tonight's
// stamp and every notice, and the operator's retry must leave a base that reads cleanly.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <iostream>
#include <sstream>

#include "e2e/night_harness.h"
#include "support/loop_fs.h"

namespace {

namespace fs = std::filesystem;
using night_harness::NightBbs;
using testing_support::BaseImage;
using testing_support::Bytes;
using testing_support::ReadFile;

// What the base holds before the night.
enum class Prior {
  kEmpty,        // no message at all
  kMessages,     // thirty earlier messages, on the disk
  kOtherWriter,  // two earlier ones on the disk, then three another writer appended unsynced
};

std::string PriorText(Prior p) {
  switch (p) {
    case Prior::kEmpty: return "an empty base";
    case Prior::kMessages: return "a base holding messages";
    case Prior::kOtherWriter: return "a base another writer appended to";
  }
  return "";
}

struct CutFigures {
  int points = 0;
  int notWhole = 0;          // USERS.BBS missing or neither old nor new
  int appliedUnsafely = 0;   // new records without tonight's stamp or every notice
  int refused = 0;           // the retry ended otherwise than 0 or 7 (13: the base refused)
  int notClean = 0;          // the base after the retry does not read cleanly
  int doubleDebit = 0;
  int earlierChanged = 0;    // a message the disk held before the night is not kept byte for byte
  std::map<int, int> retryEndings;
  std::vector<std::string> broken;  // the first few broken points, and how
};

int Notices(const fs::path& msgBase) {
  Bytes hdr = ReadFile(msgBase / "msghdr.bbs");
  int n = 0;
  for (std::size_t at = 0; at + bbs::kMsgHeaderSize <= hdr.size(); at += bbs::kMsgHeaderSize)
    if (hdr[at + 24] == (bbs::kAttrPrivate | bbs::kAttrLocal)) ++n;
  return n;
}

// CONFIG.RA names its directories as host paths: on the copy, they are the copy's.
void PointConfigAt(const NightBbs& bbs) {
  testing_support::ConfigFields config;
  config.msgBasePath = bbs.msgBase.string() + "/";
  config.textFilesPath = bbs.txtFiles.string() + "/";
  config.systemPath = bbs.root.string() + "/";
  testing_support::WriteFile(bbs.root / "CONFIG.RA", testing_support::MakeConfig(config));
}

class PowerCutSweep : public ::testing::Test {
 protected:
  testing_support::TempDir work;
  std::unique_ptr<testing_support::LoopMount> disk;

  void SetUp() override {
    NIGHT_HARNESS_REQUIRE_TRACING();
    if (auto why = testing_support::LoopFsUnavailable()) GTEST_SKIP() << "no power-cut sweep here: " << *why;
    ASSERT_TRUE(testing_support::MakeExt4Image(work.path() / "disk.img", 16));
    std::string why;
    disk = testing_support::LoopMount::Mount(work.path() / "disk.img", why);
    if (!disk) GTEST_SKIP() << "no power-cut sweep here: " << why;
  }

  // The base on the disk before the night (what the other writer appends excepted).
  BaseImage synced;

  // The BBS afresh on the disk, with the prior base, all of it synced except what the
  // other writer appends.
  void Prepare(const NightBbs& bbs, std::time_t stamp, Prior prior) {
    bbs.Build(stamp);
    if (prior == Prior::kEmpty) testing_support::WriteBaseFiles(bbs.msgBase, BaseImage{});
    if (prior == Prior::kMessages) {
      BaseImage base;
      for (std::uint16_t n = 1; n <= 30; ++n)
        testing_support::AddMessage(base, {n, static_cast<std::uint8_t>(1 + n % 2), std::string(40 + 9 * n, 'm'),
                                           n % 3 ? "JOHN SMITH" : "MARY JONES", n == 29});
      testing_support::WriteBaseFiles(bbs.msgBase, base);
    }
    ASSERT_TRUE(disk->SyncAll());
    synced = testing_support::ReadBaseFiles(bbs.msgBase);
    if (prior == Prior::kOtherWriter) {
      auto r = testing_support::RunProcess(BASE_WRITER, {bbs.msgBase.string(), "3"}, {});
      ASSERT_EQ(r.exitCode, 0) << r.err;
    }
  }

  CutFigures Sweep(Prior prior, bool commitBeforeCut) {
    CutFigures f;
    NightBbs bbs(disk->path() / "bbs", true);
    const std::time_t now = std::time(nullptr);
    const std::time_t stamp = now - 3 * 86400, retryClock = now + 60;

    Prepare(bbs, stamp, prior);
    const Bytes oldUsers = ReadFile(bbs.Users());
    const int noticesBefore = Notices(bbs.msgBase);
    const fs::path trace = work.path() / "trace";
    auto untouched = bbs.TracedNight(now, {"-y", "-o", trace.string()});
    EXPECT_EQ(untouched.exitCode, 0) << untouched.out << untouched.err;
    if (untouched.exitCode != 0) return f;
    const Bytes newUsers = ReadFile(bbs.Users());
    const int notices = Notices(bbs.msgBase) - noticesBefore;
    EXPECT_GE(notices, 2);

    std::vector<std::string> injections;
    for (const auto& call : testing_support::ReadTrace(trace))
      if (testing_support::ChangesFileUnder(call, bbs.dir.string()))
        injections.push_back("inject=" + call.name + ":signal=SIGKILL:when=" + std::to_string(call.nth));
    injections.push_back("");  // the night run to its end, and the power cut then

    for (const std::string& inject : injections) {
      ++f.points;
      const std::string where = inject.empty() ? "after the night" : inject;
      Prepare(bbs, stamp, prior);
      if (::testing::Test::HasFatalFailure()) return f;
      std::vector<std::string> options = {"-o", "/dev/null"};
      if (!inject.empty()) options.insert(options.end(), {"-e", inject});
      bbs.TracedNight(now, options);
      if (commitBeforeCut) {
        EXPECT_TRUE(disk->CommitJournal());
      }

      // The power goes: the device holds what it holds. Its copy comes up again.
      const fs::path copy = work.path() / "copy.img";
      fs::copy_file(work.path() / "disk.img", copy, fs::copy_options::overwrite_existing);
      std::string why;
      auto again = testing_support::LoopMount::Mount(copy, why);
      EXPECT_TRUE(again) << why;
      if (!again) return f;
      NightBbs up(again->path() / "bbs", true);
      PointConfigAt(up);

      auto brokenAt = [&](const std::string& how) {
        if (f.broken.size() < 6) f.broken.push_back("  " + where + ": " + how + "\n");
      };
      const Bytes users = fs::exists(up.Users()) ? ReadFile(up.Users()) : Bytes{};
      if (users != oldUsers && users != newUsers) {
        ++f.notWhole;
        brokenAt(fs::exists(up.Users()) ? "USERS.BBS neither old nor new" : "no USERS.BBS");
      } else if (users == newUsers) {
        struct stat st {};
        const bool renewed = ::stat(up.State().c_str(), &st) == 0 && st.st_mtime != stamp;
        const int found = Notices(up.msgBase) - noticesBefore;
        if (!renewed || found < notices) {
          ++f.appliedUnsafely;
          brokenAt("new USERS.BBS with " + std::string(renewed ? "" : "the old stamp and ") +
                   std::to_string(found) + " of " + std::to_string(notices) + " notices");
        }
      }
      // The operator's retry, the same night.
      auto retry = up.Night(retryClock);
      ++f.retryEndings[retry.exitCode];
      if (retry.exitCode != 0 && retry.exitCode != 7) {
        ++f.refused;
        brokenAt("the retry ended " + std::to_string(retry.exitCode) + ": " + retry.err);
      }
      if (fs::exists(up.Users())) {
        if (int user = night_harness::DoubleDebited(oldUsers, ReadFile(up.Users())); user >= 0) {
          ++f.doubleDebit;
          brokenAt("record " + std::to_string(user) + " debited twice");
        }
      }
      const BaseImage after = testing_support::ReadBaseFiles(up.msgBase);
      for (int i = notices::kMsgToIdx; i < notices::kBaseFileCount; ++i)
        if (after[i].size() < synced[i].size() || !std::equal(synced[i].begin(), synced[i].end(), after[i].begin())) {
          ++f.earlierChanged;
          brokenAt(std::string(testing_support::kBaseFileNames[i]) + " does not keep what the disk held before the night");
          break;
        }
      if (std::string problem = night_harness::BaseProblem(up.msgBase); !problem.empty()) {
        ++f.notClean;
        brokenAt("after the retry (" + std::to_string(retry.exitCode) + "): " + problem + "; " + retry.err);
      }
    }
    return f;
  }

  void Report(const CutFigures& f, Prior prior, bool commitBeforeCut, double seconds) {
    std::ostringstream line;
    line << "power-cut sweep on " << PriorText(prior) << (commitBeforeCut ? ", journal committed before each cut" : "")
         << ": " << f.points << " points; USERS.BBS not whole: " << f.notWhole
         << "; applied without its stamp or notices: " << f.appliedUnsafely << "; retry refused: " << f.refused
         << "; base not clean after the retry: " << f.notClean << "; double debit: " << f.doubleDebit
         << "; earlier messages changed: " << f.earlierChanged
         << "; retry endings:";
    for (auto [code, count] : f.retryEndings) line << " " << code << " x" << count;
    line << "; " << static_cast<int>(seconds) << " s";
    std::cout << line.str() << std::endl;
    ::testing::Test::RecordProperty("summary", line.str());
    std::string broken;
    for (const auto& b : f.broken) broken += b;
    EXPECT_GT(f.points, 10) << "the untouched night made too few file-changing calls to sweep";
    EXPECT_EQ(f.notWhole + f.appliedUnsafely + f.refused + f.notClean + f.doubleDebit + f.earlierChanged, 0) << broken;
  }

  void Run(Prior prior, bool commitBeforeCut) {
    auto start = std::chrono::steady_clock::now();
    CutFigures f = Sweep(prior, commitBeforeCut);
    if (::testing::Test::HasFatalFailure()) return;
    Report(f, prior, commitBeforeCut,
           std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
};

TEST_F(PowerCutSweep, OnAnEmptyBase) { Run(Prior::kEmpty, false); }

TEST_F(PowerCutSweep, OnABaseHoldingMessages) { Run(Prior::kMessages, false); }

TEST_F(PowerCutSweep, OnABaseHoldingMessagesWithTheJournalCommittedBeforeEachCut) { Run(Prior::kMessages, true); }

TEST_F(PowerCutSweep, OnABaseAnotherWriterAppendedTo) { Run(Prior::kOtherWriter, false); }

TEST_F(PowerCutSweep, OnABaseAnotherWriterAppendedToWithTheJournalCommittedBeforeEachCut) {
  Run(Prior::kOtherWriter, true);
}

}  // namespace
