// The Hudson base writer. Every append goes after the last record of each file and takes
// highMsg + 1 as its number, under a lock on msginfo.bbs with BaseInfo read afresh, so
// that bases with gaps in their numbering and other writers of the base are safe.
#include "notices/message_base.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "bbs/hudson_records.h"
#include "output/date_text.h"
#include "run/report.h"

namespace notices {
namespace {

using run::Run;

constexpr std::array<std::string_view, run::kMessageFileCount> kFileNames{
    "msginfo.bbs", "msgtoidx.bbs", "msgidx.bbs", "msghdr.bbs", "msgtxt.bbs"};

// Many readers take message numbers as signed, and the common tossers refuse higher ones.
constexpr std::uint32_t kHighestMsgNum = 32767;
// Block numbers are words.
constexpr std::uint64_t kTextBlockLimit = 65536;

constexpr std::uint8_t kNoticeAttr = bbs::kAttrPrivate | bbs::kAttrLocal;

std::string DosName(const Run& run, run::MessageFile which) {
  return run.config.msgBasePath + std::string(kFileNames[which]);
}

[[noreturn]] void FailShort(Run& run, run::MessageFile which, int code, const char* operation) {
  run::FailUnexpected(run, platform::Error{code, operation, DosName(run, which)});
}

void SeekTo(Run& run, run::MessageFile which, std::int64_t offset) {
  if (!run.plat.Seek(run.messageFiles[which], offset)) run::FailUnexpected(run);
}

void WriteAt(Run& run, run::MessageFile which, std::int64_t offset,
             std::span<const std::uint8_t> bytes) {
  SeekTo(run, which, offset);
  long n = run.plat.Write(run.messageFiles[which], bytes);
  if (n < 0) run::FailUnexpected(run);
  if (static_cast<std::size_t>(n) != bytes.size()) FailShort(run, which, ENOSPC, "writing");
}

void ReadAt(Run& run, run::MessageFile which, std::int64_t offset, std::span<std::uint8_t> bytes) {
  SeekTo(run, which, offset);
  long n = run.plat.Read(run.messageFiles[which], bytes);
  if (n < 0) run::FailUnexpected(run);
  if (static_cast<std::size_t>(n) != bytes.size()) FailShort(run, which, EIO, "reading");
}

// The byte sizes of the five files, in the order of run::MessageFile.
using BaseSizes = std::array<std::int64_t, run::kMessageFileCount>;

BaseSizes MeasureBase(Run& run) {
  BaseSizes sizes{};
  for (int i = 0; i < run::kMessageFileCount; ++i) {
    sizes[i] = run.plat.Size(run.messageFiles[i]);
    if (sizes[i] < 0) run::FailUnexpected(run);
  }
  return sizes;
}

std::string WholeUnitsProblem(std::string_view file, std::int64_t size, std::size_t unit,
                              std::string_view what) {
  return std::string(file) + " is " + std::to_string(size) + " bytes, not a whole number of " +
         std::to_string(unit) + "-byte " + std::string(what) + ".";
}

// What makes the base unsafe to append to, or nothing when it is sound.
std::optional<std::string> FindDamage(const BaseSizes& s) {
  if (s[run::kMsgInfo] < static_cast<std::int64_t>(bbs::kBaseInfoSize))
    return "msginfo.bbs is " + std::to_string(s[run::kMsgInfo]) + " bytes, shorter than its " +
           std::to_string(bbs::kBaseInfoSize) + "-byte record.";
  struct Unit {
    run::MessageFile file;
    std::size_t size;
    std::string_view what;
  };
  constexpr std::array<Unit, 4> kUnits{{{run::kMsgHdr, bbs::kMsgHeaderSize, "headers"},
                                        {run::kMsgIdx, bbs::kMsgIndexEntrySize, "entries"},
                                        {run::kMsgToIdx, bbs::kMsgToIndexEntrySize, "entries"},
                                        {run::kMsgTxt, bbs::kTextBlockSize, "blocks"}}};
  for (const Unit& u : kUnits)
    if (s[u.file] % static_cast<std::int64_t>(u.size) != 0)
      return WholeUnitsProblem(kFileNames[u.file], s[u.file], u.size, u.what);
  std::int64_t headers = s[run::kMsgHdr] / static_cast<std::int64_t>(bbs::kMsgHeaderSize);
  for (const Unit& u : {kUnits[1], kUnits[2]}) {
    std::int64_t entries = s[u.file] / static_cast<std::int64_t>(u.size);
    if (entries != headers)
      return "msghdr.bbs holds " + std::to_string(headers) + " headers but " +
             std::string(kFileNames[u.file]) + " " + std::to_string(entries) + " entries.";
  }
  return std::nullopt;
}

[[noreturn]] void ReportDamagedBase(Run& run, const std::string& problem) {
  // During the pass the report goes below the status screen, like the abort's line.
  if (run.cursorHidden && run.options.screenUpdates) run.plat.TheConsole().MoveTo(1, 18);
  run::ReportAndExit(run, 13,
                     {{" Error; RA Message base is damaged!"},
                      {" " + problem, " Tolvane appends nothing to a damaged message base.",
                       " Please repair it with your message base tools and re-run."}},
                     run::Closing::kUserFileAndMessageBase);
}

[[noreturn]] void FailFullBase(Run& run) {
  run::FailUnexpected(
      run, platform::Error{EFBIG,
                           "appending a notice: the message base is full and needs renumbering;",
                           run.config.msgBasePath});
}

void CheckSound(Run& run, const BaseSizes& sizes) {
  if (std::optional<std::string> problem = FindDamage(sizes)) ReportDamagedBase(run, *problem);
}

std::vector<std::uint8_t> TextBlocks(std::span<const std::uint8_t> text) {
  std::size_t count = (text.size() + bbs::kTextBlockRoom - 1) / bbs::kTextBlockRoom;
  std::vector<std::uint8_t> bytes(count * bbs::kTextBlockSize, 0);
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t from = i * bbs::kTextBlockRoom;
    std::size_t length = std::min(bbs::kTextBlockRoom, text.size() - from);
    bytes[i * bbs::kTextBlockSize] = static_cast<std::uint8_t>(length);
    std::copy_n(text.begin() + static_cast<std::ptrdiff_t>(from), length,
                bytes.begin() + static_cast<std::ptrdiff_t>(i * bbs::kTextBlockSize + 1));
  }
  return bytes;
}

bbs::MsgHeader NoticeHeader(Run& run, std::uint16_t number, std::uint16_t startBlock,
                       std::uint16_t numBlocks, std::string_view whoTo, std::string_view whoFrom,
                       std::string_view subject, std::uint8_t board) {
  const bbs::SystemConfig& c = run.config;
  bbs::MsgHeader h;
  h.msgNum = number;
  h.startBlock = startBlock;
  h.numBlocks = numBlocks;
  h.destNet = h.origNet = c.net;
  h.destNode = h.origNode = c.node;
  h.destZone = h.origZone = static_cast<std::uint8_t>(c.zone & 0xFF);
  h.msgAttr = kNoticeAttr;
  h.board = board;
  // Two clock readings, one for each text.
  h.postTime = output::TimeHHMM(run.plat.Now());
  h.postDate = output::DateMMDDYY(run.plat.Now());
  h.whoTo = std::string(whoTo.substr(0, 35));
  h.whoFrom = std::string(whoFrom.substr(0, 35));
  h.subject = std::string(subject.substr(0, 72));
  return h;
}

}  // namespace

void OpenMessageBase(Run& run) {
  for (int i = 0; i < run::kMessageFileCount; ++i) {
    auto which = static_cast<run::MessageFile>(i);
    platform::File file = run.plat.Open(DosName(run, which));
    if (file == platform::kNoFile) {
      if (run.options.screenUpdates) run.plat.TheConsole().MoveTo(1, 17);
      run::ReportAndExit(run, 9,
                         {{" Error; Could not find RA Message files!"},
                          {" An important Message file is missing.", " Please investigate and re-run."}},
                         run::Closing::kUserFileAndMessageBase);
    }
    run.messageFiles[which] = file;
  }
  CheckSound(run, MeasureBase(run));
}

void AppendMessage(Run& run, std::span<const std::uint8_t> text, std::string_view whoTo,
                   std::string_view whoFrom, std::string_view subject, std::uint8_t board) {
  platform::File info = run.messageFiles[run::kMsgInfo];
  if (!run.plat.Lock(info)) run::FailUnexpected(run);

  // Another writer may have appended since the last notice: measure and read afresh.
  BaseSizes sizes = MeasureBase(run);
  CheckSound(run, sizes);
  std::array<std::uint8_t, bbs::kBaseInfoSize> infoBytes{};
  ReadAt(run, run::kMsgInfo, 0, infoBytes);
  bbs::BaseInfo base = bbs::DecodeBaseInfo(infoBytes);

  std::int64_t records = sizes[run::kMsgHdr] / static_cast<std::int64_t>(bbs::kMsgHeaderSize);
  std::uint64_t firstBlock = static_cast<std::uint64_t>(sizes[run::kMsgTxt]) / bbs::kTextBlockSize;
  std::vector<std::uint8_t> blocks = TextBlocks(text);
  std::uint64_t blockCount = blocks.size() / bbs::kTextBlockSize;
  std::uint32_t number = base.highMsg + 1u;
  if (number > kHighestMsgNum || firstBlock + std::max<std::uint64_t>(blockCount, 1) > kTextBlockLimit)
    FailFullBase(run);

  WriteAt(run, run::kMsgTxt, static_cast<std::int64_t>(firstBlock * bbs::kTextBlockSize), blocks);

  std::array<std::uint8_t, bbs::kMsgHeaderSize> header{};
  bbs::EncodeMsgHeader(NoticeHeader(run, static_cast<std::uint16_t>(number),
                               static_cast<std::uint16_t>(firstBlock),
                               static_cast<std::uint16_t>(blockCount), whoTo, whoFrom, subject, board),
                  header);
  WriteAt(run, run::kMsgHdr, records * static_cast<std::int64_t>(bbs::kMsgHeaderSize), header);

  std::array<std::uint8_t, bbs::kMsgToIndexEntrySize> nameEntry{};
  bbs::EncodeMsgToIndexEntry(bbs::MsgToIndexEntry{std::string(whoTo.substr(0, 35))}, nameEntry);
  WriteAt(run, run::kMsgToIdx, records * static_cast<std::int64_t>(bbs::kMsgToIndexEntrySize), nameEntry);

  std::array<std::uint8_t, bbs::kMsgIndexEntrySize> indexEntry{};
  bbs::EncodeMsgIndexEntry(bbs::MsgIndexEntry{static_cast<std::uint16_t>(number), board}, indexEntry);
  WriteAt(run, run::kMsgIdx, records * static_cast<std::int64_t>(bbs::kMsgIndexEntrySize), indexEntry);

  base.highMsg = static_cast<std::uint16_t>(number);
  ++base.totalActive;
  if (board >= 1 && board <= bbs::kBoardCount) ++base.activeOnBoard[board - 1];
  bbs::EncodeBaseInfo(base, infoBytes);
  WriteAt(run, run::kMsgInfo, 0, infoBytes);

  if (!run.plat.Unlock(info)) run::FailUnexpected(run);
}

void CloseMessageBase(Run& run) {
  constexpr std::array<run::MessageFile, run::kMessageFileCount> kCloseOrder{
      run::kMsgTxt, run::kMsgHdr, run::kMsgInfo, run::kMsgIdx, run::kMsgToIdx};
  for (run::MessageFile which : kCloseOrder) {
    platform::File file = run.messageFiles[which];
    if (file == platform::kNoFile) continue;
    run.messageFiles[which] = platform::kNoFile;
    // What the night posted is on the disk before the run reports success.
    if (!run.plat.Sync(file) || !run.plat.Close(file)) run::FailUnexpected(run);
  }
}

}  // namespace notices
