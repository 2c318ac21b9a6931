#include "accounting/user_pass.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>

#include "accounting/account_rules.h"
#include "notices/message_base.h"
#include "notices/templates.h"
#include "output/activity_log.h"
#include "output/status_screen.h"
#include "run/report.h"

namespace accounting {

namespace {

using bbs::kUserRecordSize;

constexpr int kCtrlC = 3;
constexpr int kEsc = 27;

// Reads and writes go through buffers of whole records, so a pass over any file costs
// a fixed amount of memory and few system calls; records are still handled one by one.
constexpr std::size_t kRecordsPerBlock = 415;  // about 64 KiB
constexpr std::size_t kBlockSize = kRecordsPerBlock * kUserRecordSize;

struct PassBuffers {
  std::array<std::uint8_t, kBlockSize> in;
  std::array<std::uint8_t, kBlockSize> out;
  std::size_t inFilled = 0, inUsed = 0, outFilled = 0;
  bool endOfFile = false;
};

// The run's own effects of the rules: the status note, notices, log lines and beeps.
class RunEffects : public RuleEffects {
 public:
  explicit RunEffects(run::Run& run) : run_(run) {}
  void SetStatusText(std::string_view text) override { run_.statusText = text; }
  void PostNotice(NoticeKind kind, const bbs::UserRecord& record) override {
    notices::PostNotice(run_, kind, record);
  }
  void LogDerating(std::int32_t userNumber, std::string_view name) override {
    output::LogDerating(run_, userNumber, name);
  }
  void DeratingBeep() override { accounting::DeratingBeep(run_); }

 private:
  run::Run& run_;
};

void Check(run::Run& run, bool ok) {
  if (!ok) run::FailUnexpected(run);
}

// Fills the input block as far as the file goes; a read yielding nothing is the end.
void FillInput(run::Run& run, PassBuffers& b) {
  b.inFilled = b.inUsed = 0;
  while (b.inFilled < kBlockSize) {
    long got = run.plat.Read(run.usersBbs, std::span(b.in).subspan(b.inFilled));
    if (got < 0) run::FailUnexpected(run);
    if (got == 0) {
      b.endOfFile = true;
      break;
    }
    b.inFilled += static_cast<std::size_t>(got);
  }
}

// The next piece of USERS.BBS: a whole record, a shorter final piece, or 0 at the end.
std::size_t NextPiece(run::Run& run, PassBuffers& b, const std::uint8_t*& piece) {
  if (b.inUsed == b.inFilled) {
    if (b.endOfFile) return 0;
    FillInput(run, b);
  }
  std::size_t n = std::min(kUserRecordSize, b.inFilled - b.inUsed);
  piece = b.in.data() + b.inUsed;
  b.inUsed += n;
  return n;
}

// Writes the output block; anything less than all of it ends the run before the swap.
void FlushOutput(run::Run& run, PassBuffers& b) {
  if (b.outFilled == 0) return;
  long written = run.plat.Write(run.usersNew, std::span(b.out).first(b.outFilled));
  if (written < 0) run::FailUnexpected(run);
  if (static_cast<std::size_t>(written) != b.outFilled)
    run::FailUnexpected(run, platform::Error{ENOSPC, "writing", UserFileName(run, "USERS.$$$")});
  b.outFilled = 0;
}

void WriteOut(run::Run& run, PassBuffers& b, const std::uint8_t* bytes, std::size_t n) {
  if (b.outFilled + n > kBlockSize) FlushOutput(run, b);
  std::memcpy(b.out.data() + b.outFilled, bytes, n);
  b.outFilled += n;
}

void AddToTotals(RunTotals& totals, const bbs::UserRecord& r) {
  totals.totalDownloadKb += r.downloadKb;
  totals.totalUploadKb += r.uploadKb;
  totals.totalDownloads += r.downloads;
  totals.totalUploads += r.uploads;
}

[[noreturn]] void Abort(run::Run& run) {
  output::CloseActivityLog(run);
  DiscardNewUserFile(run);
  if (run.options.boardNo != 0) notices::CloseMessageBase(run);
  platform::Console& console = run.plat.TheConsole();
  if (run.options.screenUpdates) console.MoveTo(1, 18);
  console.Write("Aborted.");
  console.LineEnd();
  run::EndRun(run, 5);
}

void TestForAbortKey(run::Run& run) {
  int key = run.plat.PollKey();
  if (key == kCtrlC || key == kEsc) Abort(run);
}

// One whole record: sums, rules, screen, key test, then out to USERS.$$$.
void HandleRecord(run::Run& run, PassBuffers& b, RunEffects& effects, const std::uint8_t* piece) {
  const bool screen = run.options.screenUpdates;
  run.record = bbs::DecodeUserRecord(std::span<const std::uint8_t, kUserRecordSize>(piece, kUserRecordSize));
  AddToTotals(run.totals, run.record);
  if (screen) output::ShowRunningTotals(run);
  bool actedOn = ApplyAccountRules(run.record, run.options, run.totals, effects);
  if (actedOn && screen) output::ShowLastUser(run);
  TestForAbortKey(run);
  bbs::StoreChangedFields(run.record);
  WriteOut(run, b, run.record.raw.data(), kUserRecordSize);
}

}  // namespace

std::string UserFileName(const run::Run& run, std::string_view fileName) {
  return run.config.msgBasePath + std::string(fileName);
}

void OpenUserFile(run::Run& run) {
  run.usersBbs = run.plat.Open(UserFileName(run, "USERS.BBS"));
  if (run.usersBbs != platform::kNoFile) return;
  run::ReportAndExit(run, 3,
                     {{" Error; USERS.BBS missing!"},
                      {" Check Message Base path in CONFIG.RA", " is correct, using RACONFIG, or make",
                       " sure you have a USERS.BBS"}},
                     run::Closing::kNothing);
}

void CreateNewUserFile(run::Run& run) {
  run.usersNew = run.plat.Create(UserFileName(run, "USERS.$$$"));
  Check(run, run.usersNew != platform::kNoFile);
}

void DiscardNewUserFile(run::Run& run) {
  Check(run, run.plat.Close(run.usersBbs));
  run.usersBbs = platform::kNoFile;
  Check(run, run.plat.Close(run.usersNew));
  run.usersNew = platform::kNoFile;
  Check(run, run.plat.Delete(UserFileName(run, "USERS.$$$")));
}

void RunUserPass(run::Run& run) {
  const bool screen = run.options.screenUpdates;
  auto buffers = std::make_unique<PassBuffers>();
  RunEffects effects(run);
  if (screen) output::DrawStatusScreen(run);
  for (;;) {
    const std::uint8_t* piece = nullptr;
    std::size_t n = NextPiece(run, *buffers, piece);
    if (n == kUserRecordSize) {
      ++run.totals.usersRead;
      HandleRecord(run, *buffers, effects, piece);
    } else if (n > 0) {
      // A final piece too short to be a user: carried through as it is, never counted.
      std::copy_n(piece, n, run.record.raw.begin());
      WriteOut(run, *buffers, run.record.raw.data(), n);
    } else {
      ++run.totals.usersRead;
      if (screen) output::ShowRunningTotals(run);
      break;
    }
  }
  FlushOutput(run, *buffers);
  if (run.cursorHidden) run::RestoreCursor(run);
}

void DeratingBeep(run::Run& run) {
  static constexpr std::array<platform::Tone, 2> kTones{{{2000, 20}, {600, 60}}};
  run.plat.Sound(kTones);
}

}  // namespace accounting
