#include "notices/base_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>

#include "notices/base_image.h"

namespace {

using notices::BaseCheck;
using notices::BaseSizes;
using notices::BaseVerdict;
using notices::kMsgHdr;
using notices::kMsgIdx;
using notices::kMsgInfo;
using notices::kMsgToIdx;
using notices::kMsgTxt;
using testing_support::AddMessage;
using testing_support::BaseImage;
using testing_support::SizesOf;

// Checks the base as the caller would: msginfo.bbs read up to its record, and every other
// read counted so a test can hold the check to a few records.
struct Checked {
  BaseCheck check;
  // Counts calls of the reader, not bytes. msginfo.bbs is handed over as a span, so it adds
  // nothing here.
  int reads = 0;
};

Checked Check(const BaseImage& base) {
  Checked out;
  std::span<const std::uint8_t> info(base[kMsgInfo].data(), std::min(base[kMsgInfo].size(), bbs::kBaseInfoSize));
  out.check = notices::CheckBase(SizesOf(base), info, testing_support::ReaderOf(base, &out.reads));
  return out;
}

// The base once the check's repair is made: each file cut, msginfo.bbs recounted.
BaseImage Repaired(BaseImage base, const BaseCheck& check) {
  for (int i = 0; i < notices::kBaseFileCount; ++i) base[i].resize(static_cast<std::size_t>(check.cutTo[i]));
  if (!check.info.empty()) std::copy(check.info.begin(), check.info.end(), base[kMsgInfo].begin());
  return base;
}

bbs::BaseInfo InfoOf(const BaseImage& base) { return bbs::DecodeBaseInfo(base[kMsgInfo]); }

void SetHighMsg(BaseImage& base, std::uint16_t high) {
  bbs::BaseInfo info = InfoOf(base);
  info.highMsg = high;
  bbs::EncodeBaseInfo(info, base[kMsgInfo]);
}

// An append as every writer makes it: numbered highMsg + 1, at the end of each file.
void AppendNext(BaseImage& base, std::uint8_t board, std::string text) {
  AddMessage(base, {static_cast<std::uint16_t>(InfoOf(base).highMsg + 1), board, std::move(text)});
}

std::size_t UnitOf(int file) {
  constexpr std::size_t kUnits[] = {bbs::kBaseInfoSize, bbs::kMsgToIndexEntrySize, bbs::kMsgIndexEntrySize,
                                    bbs::kMsgHeaderSize, bbs::kTextBlockSize};
  return kUnits[file];
}

// What the disk may keep of one file's appends: the first `real` bytes of them, then
// zeros up to `size` bytes (the file's size grew, its data never came).
struct Kept {
  std::size_t real = 0, size = 0;
};

// Every state of one file's appends of `units` records worth keeping apart: a whole
// number of them, part of one more, and zeros after a whole number.
std::vector<Kept> KeptStates(std::size_t unit, std::size_t units) {
  std::vector<Kept> states;
  for (std::size_t k = 0; k <= units; ++k) states.push_back({k * unit, k * unit});
  for (std::size_t k = 0; k < units; ++k) states.push_back({k * unit + unit / 2, k * unit + unit / 2});
  for (std::size_t k = 0; k < units; ++k) states.push_back({k * unit, units * unit});
  states.push_back({0, unit + unit / 2});
  return states;
}

// A night of three notices on two boards appended to a base of four live messages and a
// fifth deleted above highMsg (as a reader leaves the base when it deletes its last
// message), and the base the disk keeps for every combination of what reached it: each
// record file's and the text's appends in any of the states above, and msginfo.bbs as
// after any number of the appends. Each is repaired, never refused: what all files agree
// on stays byte for byte, the rest goes, msginfo.bbs is recounted only when it counts
// more than stays and keeps its highMsg; the repaired base takes an append and reads
// cleanly, and a second look finds it whole.
TEST(BaseRepair, EveryStateAPowerCutCanLeaveIsRepairedNeverRefused) {
  BaseImage before;
  for (std::uint16_t n = 1; n <= 4; ++n) AddMessage(before, {n, static_cast<std::uint8_t>(n % 2 + 1), std::string(n * 90, 'b')});
  AddMessage(before, {5, 1, "Deleted\r", "SOMEONE", true});
  SetHighMsg(before, 4);
  const std::array<std::pair<std::uint8_t, std::size_t>, 3> notices = {{{3, 200}, {1, 400}, {3, 100}}};
  std::vector<BaseImage> versions{before};  // after 0, 1, 2, 3 appends
  for (auto [board, length] : notices) {
    versions.push_back(versions.back());
    AppendNext(versions.back(), board, std::string(length, 'n'));
  }
  const BaseImage& after = versions.back();
  const std::size_t n0 = before[kMsgHdr].size() / bbs::kMsgHeaderSize;
  // The text blocks each notice ends in, counted from the night's first.
  const std::array<std::size_t, 3> textEnds = {1, 3, 4};

  auto stateOf = [&](int file, Kept k) {
    std::vector<std::uint8_t> bytes = before[file];
    bytes.insert(bytes.end(), after[file].begin() + static_cast<std::ptrdiff_t>(before[file].size()),
                 after[file].begin() + static_cast<std::ptrdiff_t>(before[file].size() + k.real));
    bytes.resize(before[file].size() + k.size, 0);
    return bytes;
  };
  const std::vector<Kept> textStates = KeptStates(bbs::kTextBlockSize, 4);
  int states = 0, repairs = 0, recounts = 0;
  for (Kept txt : textStates)
    for (Kept hdr : KeptStates(bbs::kMsgHeaderSize, 3))
      for (Kept to : KeptStates(bbs::kMsgToIndexEntrySize, 3))
        for (Kept idx : KeptStates(bbs::kMsgIndexEntrySize, 3))
          for (std::size_t counted = 0; counted <= 3; ++counted) {
            ++states;
            BaseImage torn;
            torn[kMsgInfo] = versions[counted][kMsgInfo];
            torn[kMsgTxt] = stateOf(kMsgTxt, txt);
            torn[kMsgHdr] = stateOf(kMsgHdr, hdr);
            torn[kMsgToIdx] = stateOf(kMsgToIdx, to);
            torn[kMsgIdx] = stateOf(kMsgIdx, idx);
            // The notices every file holds in full and msginfo.bbs counts.
            std::size_t agreed = std::min({hdr.real / bbs::kMsgHeaderSize, to.real / bbs::kMsgToIndexEntrySize,
                                           idx.real / bbs::kMsgIndexEntrySize, counted});
            while (agreed > 0 && textEnds[agreed - 1] * bbs::kTextBlockSize > txt.real) --agreed;

            Checked c = Check(torn);
            const auto trace = [&] {
              return "text " + std::to_string(txt.real) + "/" + std::to_string(txt.size) + ", headers " +
                     std::to_string(hdr.real) + "/" + std::to_string(hdr.size) + ", to-index " +
                     std::to_string(to.real) + "/" + std::to_string(to.size) + ", index " + std::to_string(idx.real) +
                     "/" + std::to_string(idx.size) + ", counted " + std::to_string(counted) + ": " + c.check.text;
            };
            ASSERT_TRUE(c.check.verdict == BaseVerdict::kWhole || c.check.verdict == BaseVerdict::kTornTail) << trace();
            EXPECT_EQ(c.check.verdict == BaseVerdict::kTornTail, !c.check.text.empty()) << trace();
            if (c.check.verdict == BaseVerdict::kTornTail) ++repairs;
            if (!c.check.info.empty()) ++recounts;
            BaseImage fixed = Repaired(torn, c.check);

            // The agreed part, byte for byte; whole text blocks stay.
            for (int f : {kMsgHdr, kMsgToIdx, kMsgIdx}) {
              std::vector<std::uint8_t> expected(after[f].begin(),
                                                 after[f].begin() + static_cast<std::ptrdiff_t>((n0 + agreed) * UnitOf(f)));
              ASSERT_EQ(fixed[f], expected) << notices::kBaseFileNames[f] << ", " << trace();
            }
            ASSERT_EQ(fixed[kMsgTxt].size(), torn[kMsgTxt].size() / bbs::kTextBlockSize * bbs::kTextBlockSize) << trace();
            // Counts of what stays; highMsg as msginfo.bbs had it, never lower.
            bbs::BaseInfo info = InfoOf(fixed);
            ASSERT_EQ(info.highMsg, InfoOf(versions[counted]).highMsg) << trace();
            ASSERT_EQ(info.totalActive, InfoOf(versions[agreed]).totalActive) << trace();
            ASSERT_EQ(info.activeOnBoard, InfoOf(versions[agreed]).activeOnBoard) << trace();
            ASSERT_EQ(c.check.info.empty(), counted == agreed) << trace();

            ASSERT_EQ(Check(fixed).check.verdict, BaseVerdict::kWhole) << trace();
            AppendNext(fixed, 2, "Tonight's notice\r");
            ASSERT_EQ(testing_support::BaseImageProblem(fixed), "") << trace();
          }
  std::cout << states << " states of the disk, " << repairs << " repaired, " << recounts << " of them recounted\n";
}

// An append stopped after any number of its bytes, with nothing synced yet: the line
// names what goes, file by file, in the order the append writes them.
TEST(BaseRepair, TheLineSaysWhatIsRemovedAndRecounted) {
  BaseImage before;
  AddMessage(before, {1, 1, "One\r"});
  AddMessage(before, {2, 3, "Two\r"});
  BaseImage after = before;
  AddMessage(after, {3, 1, std::string(300, 'x')});
  AddMessage(after, {4, 1, "Four\r"});
  auto with = [&](std::initializer_list<std::pair<int, std::size_t>> appended, bool counted) {
    BaseImage b = before;
    for (auto [file, bytes] : appended)
      b[file].insert(b[file].end(), after[file].begin() + static_cast<std::ptrdiff_t>(before[file].size()),
                     after[file].begin() + static_cast<std::ptrdiff_t>(before[file].size() + bytes));
    if (counted) b[kMsgInfo] = after[kMsgInfo];
    return b;
  };
  const std::string prefix = "Repaired the end of the message base that an unfinished append left: ";
  struct Case {
    const char* what;
    BaseImage base;
    const char* line;  // "" for a whole base
  };
  const std::vector<Case> cases = {
      {"part of a block", with({{kMsgTxt, 300}}, false), "removed 44 bytes of a text block from msgtxt.bbs."},
      {"text blocks only", with({{kMsgTxt, 512}}, false), ""},
      {"part of a header", with({{kMsgTxt, 512}, {kMsgHdr, 1}}, false), "removed 1 byte of a header from msghdr.bbs."},
      {"a header", with({{kMsgTxt, 512}, {kMsgHdr, 187}}, false), "removed 1 header from msghdr.bbs."},
      {"all but msginfo.bbs of two",
       with({{kMsgTxt, 768}, {kMsgHdr, 374}, {kMsgToIdx, 72}, {kMsgIdx, 6}}, false),
       "removed 2 headers from msghdr.bbs, 2 entries from msgtoidx.bbs, 2 entries from msgidx.bbs."},
      {"headers and part of a name", with({{kMsgTxt, 768}, {kMsgHdr, 374}, {kMsgToIdx, 40}}, false),
       "removed 2 headers from msghdr.bbs, 1 entry and 4 bytes of another from msgtoidx.bbs."},
      {"msginfo.bbs ahead of every other file", with({}, true),
       "recounted msginfo.bbs from the headers that stay: 2 messages where it counted 4 (message numbers up "
       "to 4 stay given)."},
      {"msginfo.bbs and the text of both, one header",
       with({{kMsgTxt, 768}, {kMsgHdr, 187 + 20}, {kMsgToIdx, 36}, {kMsgIdx, 3}}, true),
       "removed 20 bytes of a header from msghdr.bbs; recounted msginfo.bbs from the headers that stay: 3 "
       "messages where it counted 4 (message numbers up to 4 stay given)."},
      {"all of both", with({{kMsgTxt, 768}, {kMsgHdr, 374}, {kMsgToIdx, 72}, {kMsgIdx, 6}}, true), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Checked checked = Check(c.base);
    EXPECT_EQ(checked.check.verdict, *c.line ? BaseVerdict::kTornTail : BaseVerdict::kWhole);
    EXPECT_EQ(checked.check.text, *c.line ? prefix + c.line : "");
  }
}

TEST(BaseRepair, ZerosWhereDataNeverCameAreCutInEveryFile) {
  BaseImage base;
  AddMessage(base, {1, 1, "One\r"});
  BaseImage zeros = base;
  zeros[kMsgTxt].resize(zeros[kMsgTxt].size() + 2 * 256, 0);
  zeros[kMsgHdr].resize(zeros[kMsgHdr].size() + 3 * 187, 0);
  zeros[kMsgToIdx].resize(zeros[kMsgToIdx].size() + 2 * 36, 0);
  zeros[kMsgIdx].resize(zeros[kMsgIdx].size() + 4 * 3, 0);
  Checked c = Check(zeros);
  ASSERT_EQ(c.check.verdict, BaseVerdict::kTornTail) << c.check.text;
  BaseImage fixed = Repaired(zeros, c.check);
  fixed[kMsgTxt].resize(base[kMsgTxt].size());  // whole blocks stay, unused
  EXPECT_EQ(fixed.files, base.files);

  // A header whose text reads as zeros goes with its records.
  BaseImage blank = base;
  AddMessage(blank, {2, 1, "Two\r"});
  blank[kMsgInfo] = base[kMsgInfo];
  std::fill(blank[kMsgTxt].end() - 256, blank[kMsgTxt].end(), 0);
  c = Check(blank);
  ASSERT_EQ(c.check.verdict, BaseVerdict::kTornTail) << c.check.text;
  EXPECT_EQ(c.check.cutTo[kMsgHdr], 187);
}

TEST(BaseCheck, WholeBasesNeedNoCut) {
  struct Case {
    const char* what;
    std::function<void(BaseImage&)> build;
  };
  const std::vector<Case> cases = {
      {"empty", [](BaseImage&) {}},
      {"gaps in the numbering",
       [](BaseImage& b) {
         AddMessage(b, {5, 1, "Five\r"});
         AddMessage(b, {9, 2, "Nine\r"});
       }},
      {"last message deleted",
       [](BaseImage& b) {
         AddMessage(b, {1, 1, "One\r"});
         AddMessage(b, {2, 1, "Two\r", "SOMEONE", true});
       }},
      {"last messages deleted and highMsg lowered below them",
       [](BaseImage& b) {
         AddMessage(b, {1, 1, "One\r"});
         AddMessage(b, {2, 1, "Two\r", "SOMEONE", true});
         AddMessage(b, {3, 1, "Three\r", "SOMEONE", true});
         SetHighMsg(b, 1);
       }},
      {"every message deleted, highMsg 0",
       [](BaseImage& b) {
         AddMessage(b, {1, 1, "One\r", "SOMEONE", true});
         SetHighMsg(b, 0);
       }},
      {"highMsg above the last message, counts right",
       [](BaseImage& b) {
         AddMessage(b, {1, 1, "One\r"});
         SetHighMsg(b, 7);
       }},
      {"unused blocks after the last message",
       [](BaseImage& b) {
         AddMessage(b, {1, 1, "One\r"});
         b[kMsgTxt].resize(b[kMsgTxt].size() + 3 * 256, 0);
       }},
      {"a message without text", [](BaseImage& b) { AddMessage(b, {1, 1, ""}); }},
      {"msginfo.bbs longer than its record",
       [](BaseImage& b) {
         AddMessage(b, {1, 1, "One\r"});
         b[kMsgInfo].resize(408, 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BaseImage base;
    c.build(base);
    Checked checked = Check(base);
    EXPECT_EQ(checked.check.verdict, BaseVerdict::kWhole) << checked.check.text;
    EXPECT_EQ(checked.check.cutTo, SizesOf(base));
    EXPECT_TRUE(checked.check.info.empty());
    EXPECT_TRUE(checked.check.text.empty());
  }
}

TEST(BaseCheck, ReadsNoMoreOfALargeBaseThanOfASmallOne) {
  for (int size : {3, 3000}) {
    SCOPED_TRACE(size);
    BaseImage base;
    for (int n = 1; n <= size; ++n) AddMessage(base, {static_cast<std::uint16_t>(n), 1, "Text\r"});
    // The last message's three records and last block, and the header before it.
    EXPECT_EQ(Check(base).reads, 5);
    // Uncounted appends at the end cost what they hold, not what the base holds.
    BaseImage torn = base;
    for (int n = 1; n <= 3; ++n) AddMessage(torn, {static_cast<std::uint16_t>(size + n), 1, "Torn\r"});
    torn[kMsgInfo] = base[kMsgInfo];
    Checked c = Check(torn);
    EXPECT_EQ(c.check.verdict, BaseVerdict::kTornTail);
    EXPECT_EQ(c.reads, 5 + 3 * 3);
  }
}

TEST(BaseCheck, DamageNoInterruptedWriterLeavesIsRefusedWithNothingCut) {
  struct Case {
    const char* what;
    std::function<void(BaseImage&)> damage;
    const char* problem;
  };
  const std::vector<Case> cases = {
      {"short msginfo", [](BaseImage& b) { b[kMsgInfo].resize(405); },
       "msginfo.bbs is 405 bytes, shorter than its 406-byte record."},
      {"empty msginfo", [](BaseImage& b) { b[kMsgInfo].clear(); },
       "msginfo.bbs is 0 bytes, shorter than its 406-byte record."},
      {"the last index entry names another message",
       [](BaseImage& b) { b[kMsgIdx][b[kMsgIdx].size() - 3] = 7; },
       "msgidx.bbs has the entry of message 7 on board 1 where msghdr.bbs has message 2 on board 1, the last "
       "message."},
      {"the last index entry names another board",
       [](BaseImage& b) { b[kMsgIdx].back() = 9; },
       "msgidx.bbs has the entry of message 2 on board 9 where msghdr.bbs has message 2 on board 1, the last "
       "message."},
      {"an index entry missing further up, the rest shifted",
       [](BaseImage& b) {
         b[kMsgIdx].erase(b[kMsgIdx].begin(), b[kMsgIdx].begin() + 3);
         b[kMsgIdx].insert(b[kMsgIdx].end(), {3, 0, 1});
       },
       "msgidx.bbs has the entry of message 3 on board 1 where msghdr.bbs has message 2 on board 1, the last "
       "message."},
      {"the last text overlaps the one before",
       [](BaseImage& b) {
         b[kMsgHdr][187 + 8] = 0;  // startBlock of message 2: message 1's block
       },
       "the text of message 2, the last, shares blocks of msgtxt.bbs with message 1 before it."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BaseImage base;
    AddMessage(base, {1, 1, "One\r"});
    AddMessage(base, {2, 1, "Two\r"});
    c.damage(base);
    Checked checked = Check(base);
    EXPECT_EQ(checked.check.verdict, BaseVerdict::kDamaged);
    EXPECT_EQ(checked.check.text, c.problem);
    EXPECT_EQ(checked.check.cutTo, SizesOf(base));
    EXPECT_TRUE(checked.check.info.empty());
  }
}

TEST(SizesProblem, OnlyAShortMsginfoIsDamageBeforeAnythingIsRead) {
  BaseImage base;
  AddMessage(base, {1, 1, "One\r"});
  AddMessage(base, {2, 1, "Two\r"});
  EXPECT_FALSE(notices::SizesProblem(SizesOf(base)));
  BaseImage apart = base;  // records the files do not all hold: repaired under the lock
  apart[kMsgIdx].clear();
  apart[kMsgToIdx].resize(36 * 5);
  apart[kMsgHdr].push_back(0);
  EXPECT_FALSE(notices::SizesProblem(SizesOf(apart)));
  base[kMsgInfo].resize(405);
  EXPECT_EQ(notices::SizesProblem(SizesOf(base)).value_or(""),
            "msginfo.bbs is 405 bytes, shorter than its 406-byte record.");
}

TEST(BaseCheck, AFailedReadIsReportedAsSuch) {
  BaseImage base;
  AddMessage(base, {1, 1, "One\r"});
  BaseCheck check = notices::CheckBase(SizesOf(base), base[kMsgInfo],
                                       [](notices::BaseFile, std::int64_t, std::span<std::uint8_t>) {
                                         return false;
                                       });
  EXPECT_EQ(check.verdict, BaseVerdict::kUnreadable);
}

}  // namespace
