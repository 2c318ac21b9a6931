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

// The pass reads a block of whole records, handles them one by one in the block and
// writes the block back out to USERS.$$$, so a file of any length costs a fixed amount
// of memory and few system calls.
constexpr std::size_t kRecordsPerBlock = 1659;  // about 256 KiB
constexpr std::size_t kBlockSize = kRecordsPerBlock * kUserRecordSize;

struct PassBlock {
  std::array<std::uint8_t, kBlockSize> bytes;
  std::size_t filled = 0;  // bytes read into the block
  std::size_t handled = 0;  // bytes handled and ready to be written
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

// Fills the block as far as the file goes; a read yielding nothing is the end.
void FillBlock(run::Run& run, PassBlock& b) {
  b.filled = b.handled = 0;
  while (b.filled < kBlockSize) {
    long got = run.plat.Read(run.usersBbs, std::span(b.bytes).subspan(b.filled));
    if (got < 0) run::FailUnexpected(run);
    if (got == 0) {
      b.endOfFile = true;
      break;
    }
    b.filled += static_cast<std::size_t>(got);
  }
}

// Writes the handled part of the block; anything less than all of it ends the run
// before the swap.
void WriteHandled(run::Run& run, PassBlock& b) {
  if (b.handled == 0) return;
  long written = run.plat.Write(run.usersNew, std::span(b.bytes).first(b.handled));
  if (written < 0) run::FailUnexpected(run);
  if (static_cast<std::size_t>(written) != b.handled)
    run::FailUnexpected(run, platform::Error{ENOSPC, "writing", UserFileName(run, "USERS.$$$")});
  b.handled = 0;
}

// The next piece of USERS.BBS, in the block: a whole record, a shorter final piece, or
// 0 at the end of the file.
std::size_t NextPiece(run::Run& run, PassBlock& b, std::uint8_t*& piece) {
  if (b.handled == b.filled) {
    if (b.endOfFile) return 0;
    WriteHandled(run, b);
    FillBlock(run, b);
  }
  std::size_t n = std::min(kUserRecordSize, b.filled - b.handled);
  piece = b.bytes.data() + b.handled;
  return n;
}

// A 32-bit sum that runs past its range wraps round as two's complement: a huge file
// shows a wrong figure, never undefined arithmetic.
void AddWrapping(std::int32_t& sum, std::int16_t value) {
  sum = static_cast<std::int32_t>(static_cast<std::uint32_t>(sum) +
                                  static_cast<std::uint32_t>(std::int32_t{value}));
}

void AddToTotals(RunTotals& totals, const bbs::UserRecord& r) {
  AddWrapping(totals.totalDownloadKb, r.downloadKb);
  AddWrapping(totals.totalUploadKb, r.uploadKb);
  AddWrapping(totals.totalDownloads, r.downloads);
  AddWrapping(totals.totalUploads, r.uploads);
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

// One whole record: sums, rules, screen, key test; its bytes then go back in the block.
void HandleRecord(run::Run& run, RunEffects& effects, std::uint8_t* piece) {
  const bool screen = run.options.screenUpdates;
  run.record = bbs::DecodeUserRecord(std::span<const std::uint8_t, kUserRecordSize>(piece, kUserRecordSize));
  AddToTotals(run.totals, run.record);
  if (screen) output::ShowRunningTotals(run);
  bool actedOn = ApplyAccountRules(run.record, run.options, run.totals, effects);
  if (actedOn && screen) output::ShowLastUser(run);
  TestForAbortKey(run);
  // The rules store what they change; a record they leave alone is already in place.
  if (actedOn) std::memcpy(piece, run.record.raw.data(), kUserRecordSize);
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
  auto block = std::make_unique<PassBlock>();
  RunEffects effects(run);
  if (screen) output::DrawStatusScreen(run);
  for (;;) {
    std::uint8_t* piece = nullptr;
    std::size_t n = NextPiece(run, *block, piece);
    if (n == 0) {
      ++run.totals.usersRead;
      if (screen) output::ShowRunningTotals(run);
      break;
    }
    // A final piece too short to be a user is carried through as it is, never counted.
    if (n == kUserRecordSize) {
      ++run.totals.usersRead;
      HandleRecord(run, effects, piece);
    }
    block->handled += n;
  }
  WriteHandled(run, *block);
  if (run.cursorHidden) run::RestoreCursor(run);
}

void DeratingBeep(run::Run& run) {
  static constexpr std::array<platform::Tone, 2> kTones{{{2000, 20}, {600, 60}}};
  run.plat.Sound(kTones);
}

}  // namespace accounting
