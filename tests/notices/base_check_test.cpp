/*
 * Tests how the message base is judged before an append, using five-file images held in memory.
 * Cases build a base with AddMessage, change its bytes or sizes, and pass it to notices::CheckBase
 * through Check, or pass its sizes alone to notices::SizesProblem. The TornAppend fixture keeps a
 * base from before and after one append and rebuilds the states in between. Because msginfo.bbs is
 * written last, the highest message number it holds separates a torn tail, which may be cut, from
 * damage, where the sizes must come back unchanged.
 */
#include "notices/base_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "notices/base_image.h"

namespace {

using notices::BaseCheck;
using notices::BaseSizes;
using notices::BaseVerdict;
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
  // The min keeps the span inside a msginfo.bbs shorter than its record and drops what follows the
  // record in a longer one: 408 bytes give a span of 406. The true size still reaches the check
  // through SizesOf.
  std::span<const std::uint8_t> info(base[notices::kMsgInfo].data(),
                                     std::min(base[notices::kMsgInfo].size(), bbs::kBaseInfoSize));
  out.check = notices::CheckBase(SizesOf(base), info, testing_support::ReaderOf(base, &out.reads));
  return out;
}

// Takes the image by value, so the caller's copy stays intact for later comparisons. Sizes in `to`
// must not exceed the files' own, since resize would then pad with zeros instead of cutting.
BaseImage Cut(BaseImage base, const BaseSizes& to) {
  for (int i = 0; i < notices::kBaseFileCount; ++i) base[i].resize(static_cast<std::size_t>(to[i]));
  return base;
}

// Two messages, then a third of two text blocks whose append is stopped after any number
// of its bytes (text, header, to-index, index: the writes before msginfo.bbs).
class TornAppend : public ::testing::Test {
 protected:
  BaseImage before, after;
  void SetUp() override {
    AddMessage(before, {1, 1, "One\r"});
    AddMessage(before, {2, 3, "Two\r"});
    // Copying first makes `after` share its leading bytes with `before`, so StoppedAfter can take
    // the appended part of each file from the old size onwards.
    after = before;
    AddMessage(after, {3, 1, std::string(300, 'x')});
  }
  // Sums the growth of the four files written before msginfo.bbs. For the third message that is
  // 512 + 187 + 36 + 3 = 738 bytes.
  std::size_t AppendedBytes() const {
    std::size_t n = 0;
    for (int f : {notices::kMsgTxt, notices::kMsgHdr, notices::kMsgToIdx, notices::kMsgIdx})
      n += after[f].size() - before[f].size();
    return n;
  }
  // The base as an append stopped after `count` bytes leaves it (msginfo.bbs unwritten).
  BaseImage StoppedAfter(std::size_t count) const {
    BaseImage base = before;
    // This order is the write order, so it decides which files are complete at a given count.
    // Another order would build states that such an append cannot leave.
    for (int f : {notices::kMsgTxt, notices::kMsgHdr, notices::kMsgToIdx, notices::kMsgIdx}) {
      // Each file takes what it can of the remaining count and passes on the rest. With count 709,
      // the text takes 512, the header 187 and the to-index the last 10, leaving 0 for the index.
      std::size_t add = std::min(count, after[f].size() - before[f].size());
      base[f].insert(base[f].end(), after[f].begin() + static_cast<std::ptrdiff_t>(before[f].size()),
                     after[f].begin() + static_cast<std::ptrdiff_t>(before[f].size() + add));
      count -= add;
    }
    return base;
  }
};

TEST_F(TornAppend, EveryStopOfAnAppendIsCutBackToTheWholeBase) {
  // A size in bytes despite the name: two one-block messages make 512.
  const std::int64_t blocksBefore = static_cast<std::int64_t>(before[notices::kMsgTxt].size());
  // Stops short of the full count, so some byte of the append is missing in each state, from
  // nothing written up to an index entry lacking its last byte.
  for (std::size_t stop = 0; stop < AppendedBytes(); ++stop) {
    SCOPED_TRACE("stopped after " + std::to_string(stop) + " bytes");
    BaseImage torn = StoppedAfter(stop);
    Checked c = Check(torn);
    ASSERT_NE(c.check.verdict, BaseVerdict::kDamaged) << c.check.text;
    // The bound does not depend on the stop, which keeps the check from scanning the base.
    EXPECT_LE(c.reads, 3);

    // What is left is the base before the append and any whole blocks of its text.
    BaseImage cut = Cut(torn, c.check.cutTo);
    // Whole text blocks without a header are allowed to stay. A stop after 300 bytes leaves 812
    // bytes of text, which is cut to 768: the old 512 and one new block of 256.
    std::int64_t text = c.check.cutTo[notices::kMsgTxt];
    EXPECT_EQ(text % 256, 0);
    EXPECT_GE(text, blocksBefore);
    // Drops those leftover blocks so that the remaining bytes can be compared with the old base
    // exactly.
    cut[notices::kMsgTxt].resize(before[notices::kMsgTxt].size());
    EXPECT_EQ(cut.files, before.files);
    // The verdict is whole exactly when there is nothing to cut, and checking the cut base again
    // must find nothing more to remove.
    EXPECT_EQ(c.check.verdict == BaseVerdict::kWhole, c.check.cutTo == SizesOf(torn));
    EXPECT_EQ(Check(Cut(torn, c.check.cutTo)).check.verdict, BaseVerdict::kWhole);
  }
  // Written through msginfo.bbs, the append is part of the base.
  EXPECT_EQ(Check(after).check.verdict, BaseVerdict::kWhole);
}

TEST_F(TornAppend, NoStopLeavesSizesThatAreRefusedUnread) {
  // Includes the full count, where the four files are complete and msginfo.bbs alone is old.
  for (std::size_t stop = 0; stop <= AppendedBytes(); ++stop) {
    std::optional<std::string> problem = notices::SizesProblem(SizesOf(StoppedAfter(stop)));
    // The dereference is reached only when the expectation fails, and then the optional holds a
    // value.
    EXPECT_FALSE(problem) << "stopped after " << stop << " bytes: " << *problem;
  }
}

TEST(SizesProblem, CountsNoTornTailExplainsAreDamage) {
  struct Case {
    const char* what;
    std::function<void(BaseImage&)> damage;
    const char* problem;  // "" when the sizes may be a torn tail
  };
  // Counts are whole records and may differ by one, as a torn append can leave them. A difference
  // of two is refused from the sizes alone.
  const std::vector<Case> cases = {
      {"whole", [](BaseImage&) {}, ""},
      {"short msginfo", [](BaseImage& b) { b[notices::kMsgInfo].resize(405); },
       "msginfo.bbs is 405 bytes, shorter than its 406-byte record."},
      {"index one behind: left to the check under the lock", [](BaseImage& b) { b[notices::kMsgIdx].resize(3); }, ""},
      {"index two behind", [](BaseImage& b) { b[notices::kMsgIdx].clear(); },
       "msghdr.bbs holds 2 headers but msgidx.bbs 0 entries."},
      {"index two ahead", [](BaseImage& b) { b[notices::kMsgIdx].resize(3 * 4); },
       "msghdr.bbs holds 2 headers but msgidx.bbs 4 entries."},
      {"names two behind", [](BaseImage& b) { b[notices::kMsgToIdx].clear(); },
       "msghdr.bbs holds 2 headers but msgtoidx.bbs 0 entries."},
      {"index behind and names ahead", [](BaseImage& b) {
         // One index entry and three names are each just one away from the two headers, but two
         // apart from each other, which no single append explains.
         b[notices::kMsgIdx].resize(3);
         b[notices::kMsgToIdx].resize(36 * 3);
       },
       "msghdr.bbs holds 2 headers but msgtoidx.bbs 3 entries."},
      {"partial records everywhere", [](BaseImage& b) {
         // One stray byte adds no whole record: 2 * 187 + 1 = 375 bytes still count as two
         // headers.
         for (int f : {notices::kMsgTxt, notices::kMsgHdr, notices::kMsgToIdx, notices::kMsgIdx}) b[f].push_back(0);
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BaseImage base;
    AddMessage(base, {1, 1, "One\r"});
    AddMessage(base, {2, 1, "Two\r"});
    c.damage(base);
    // No problem is an empty optional, which value_or turns into the "" used in the table.
    EXPECT_EQ(notices::SizesProblem(SizesOf(base)).value_or(""), c.problem);
  }
}

TEST_F(TornAppend, TheLineSaysWhatIsCut) {
  struct Case {
    const char* what;
    std::size_t stop;
    BaseVerdict verdict;
    const char* line;
  };
  // Sizes of the appended parts, added up to place each stop. The 300 characters need two blocks
  // of 256, so a stop at 300 leaves 300 - 256 = 44 bytes of the second.
  const std::size_t text = 512, header = 187, name = 36;
  const std::vector<Case> cases = {
      {"part of a block", 300, BaseVerdict::kTornTail,
       "Removed the unfinished end of an append from the message base: 44 bytes of a text "
       "block from msgtxt.bbs."},
      {"text blocks only", text, BaseVerdict::kWhole, ""},
      {"part of the header", text + 1, BaseVerdict::kTornTail,
       "Removed the unfinished end of an append from the message base: 1 byte of a header "
       "from msghdr.bbs."},
      {"header", text + header, BaseVerdict::kTornTail,
       "Removed the unfinished end of an append from the message base: the header of "
       "message 3 from msghdr.bbs."},
      {"header and part of the name", text + header + 10, BaseVerdict::kTornTail,
       "Removed the unfinished end of an append from the message base: the header of "
       "message 3 from msghdr.bbs, 10 bytes of an entry from msgtoidx.bbs."},
      {"header and name", text + header + name, BaseVerdict::kTornTail,
       "Removed the unfinished end of an append from the message base: the header of "
       "message 3 from msghdr.bbs, an entry from msgtoidx.bbs."},
      {"all but part of the index entry", text + header + name + 2, BaseVerdict::kTornTail,
       "Removed the unfinished end of an append from the message base: the header of "
       "message 3 from msghdr.bbs, an entry from msgtoidx.bbs, 2 bytes of an entry from "
       "msgidx.bbs."},
      {"all but msginfo.bbs", text + header + name + 3, BaseVerdict::kTornTail,
       "Removed the unfinished end of an append from the message base: the header of "
       "message 3 from msghdr.bbs, an entry from msgtoidx.bbs, the entry of message 3 from "
       "msgidx.bbs."},
  };
  // Ties the sizes above to what the fixture really appends; if they drifted apart, the stops
  // would land in the wrong records.
  ASSERT_EQ(AppendedBytes(), text + header + name + 3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Checked checked = Check(StoppedAfter(c.stop));
    EXPECT_EQ(checked.check.verdict, c.verdict);
    EXPECT_EQ(checked.check.text, c.line);
  }
}

TEST_F(TornAppend, PartialRecordsOfOtherWritersAreCutToo) {
  // A whole extra record and a partial one after it, in each file at once.
  BaseImage torn = StoppedAfter(AppendedBytes());
  torn[notices::kMsgHdr].resize(torn[notices::kMsgHdr].size() + 5, 0);
  // 35 of the 36 bytes of a name, and below 255 of the 256 of a block: the longest partial records
  // possible.
  torn[notices::kMsgToIdx].resize(torn[notices::kMsgToIdx].size() + 35, 0);
  torn[notices::kMsgIdx].resize(torn[notices::kMsgIdx].size() + 1, 0);
  torn[notices::kMsgTxt].resize(torn[notices::kMsgTxt].size() + 255, 0);
  Checked c = Check(torn);
  ASSERT_EQ(c.check.verdict, BaseVerdict::kTornTail) << c.check.text;
  EXPECT_EQ(c.check.text,
            "Removed the unfinished end of an append from the message base: 255 bytes of a "
            "text block from msgtxt.bbs, the header of message 3 and 5 bytes of another from "
            "msghdr.bbs, an entry and 35 bytes of another from msgtoidx.bbs, the entry of "
            "message 3 and 1 byte of another from msgidx.bbs.");
  BaseImage cut = Cut(torn, c.check.cutTo);
  // Only the 255 stray bytes go from the text; the two whole blocks of message 3 stay.
  EXPECT_EQ(cut[notices::kMsgTxt].size(), after[notices::kMsgTxt].size());
  cut[notices::kMsgTxt].resize(before[notices::kMsgTxt].size());
  EXPECT_EQ(cut.files, before.files);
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
         // A deleted message has 0xFFFF in the index while its header keeps number 2, and highMsg
         // still rises to 2, so the last header is not above it.
         AddMessage(b, {2, 1, "Two\r", "SOMEONE", true});
       }},
      {"unused blocks after the last message",
       [](BaseImage& b) {
         AddMessage(b, {1, 1, "One\r"});
         b[notices::kMsgTxt].resize(b[notices::kMsgTxt].size() + 3 * 256, 0);
       }},
      {"msginfo.bbs longer than its record",
       [](BaseImage& b) {
         AddMessage(b, {1, 1, "One\r"});
         // The extra two bytes must survive: cutTo is compared with all five sizes, msginfo.bbs
         // included.
         b[notices::kMsgInfo].resize(408, 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BaseImage base;
    c.build(base);
    Checked checked = Check(base);
    EXPECT_EQ(checked.check.verdict, BaseVerdict::kWhole) << checked.check.text;
    EXPECT_EQ(checked.check.cutTo, SizesOf(base));
    EXPECT_TRUE(checked.check.text.empty());
  }
}

TEST(BaseCheck, ReadsNoMoreOfALargeBaseThanOfASmallOne) {
  BaseImage base;
  for (std::uint16_t n = 1; n <= 2000; ++n) AddMessage(base, {n, 1, "Text\r"});
  EXPECT_EQ(Check(base).reads, 1);
  BaseImage torn = base;
  AddMessage(torn, {2001, 1, "Torn\r"});
  // Putting the old msginfo.bbs back leaves message 2001 above the highest number recorded, as an
  // append stopped before its last write would.
  torn[notices::kMsgInfo] = base[notices::kMsgInfo];
  Checked c = Check(torn);
  EXPECT_EQ(c.check.verdict, BaseVerdict::kTornTail);
  EXPECT_EQ(c.reads, 3);  // two headers and the index entry
}

TEST(BaseCheck, WhatDoesNotAddUpIsDamageWithNothingCut) {
  struct Case {
    const char* what;
    std::function<void(BaseImage&)> damage;
    const char* problem;
  };
  // Adds a message but keeps the old msginfo.bbs, so repeated calls pile up headers above the
  // recorded highest number, 2.
  auto extra = [](BaseImage& b, std::uint16_t number) {
    BaseImage more = b;
    AddMessage(more, {number, 1, "Extra\r"});
    more[notices::kMsgInfo] = b[notices::kMsgInfo];
    b = more;
  };
  // Raw index entries here are three bytes, the number low byte first and then the board, so {2,
  // 0, 1} repeats message 2. One missing index entry, which SizesProblem lets pass, is damage
  // here.
  const std::vector<Case> cases = {
      {"short msginfo", [](BaseImage& b) { b[notices::kMsgInfo].resize(405); },
       "msginfo.bbs is 405 bytes, shorter than its 406-byte record."},
      {"empty msginfo", [](BaseImage& b) { b[notices::kMsgInfo].clear(); },
       "msginfo.bbs is 0 bytes, shorter than its 406-byte record."},
      {"index behind the headers", [](BaseImage& b) { b[notices::kMsgIdx].resize(3); },
       "msghdr.bbs holds 2 headers but msgidx.bbs 1 entries."},
      {"names behind the headers", [](BaseImage& b) { b[notices::kMsgToIdx].resize(36); },
       "msghdr.bbs holds 2 headers but msgtoidx.bbs 1 entries."},
      {"index behind a torn header",
       [&](BaseImage& b) {
         extra(b, 3);
         b[notices::kMsgIdx].resize(3);
       },
       "msghdr.bbs holds 3 headers but msgidx.bbs 1 entries."},
      {"two extra index entries",
       [](BaseImage& b) { b[notices::kMsgIdx].insert(b[notices::kMsgIdx].end(), {3, 0, 1, 4, 0, 1}); },
       "msghdr.bbs holds 2 headers but msgidx.bbs 4 entries."},
      {"two extra names", [](BaseImage& b) { b[notices::kMsgToIdx].resize(36 * 4); },
       "msghdr.bbs holds 2 headers but msgtoidx.bbs 4 entries."},
      {"two extra headers",
       [&](BaseImage& b) {
         extra(b, 3);
         extra(b, 4);
       },
       "msghdr.bbs ends in more than one header numbered above message 2, the highest in "
       "msginfo.bbs."},
      {"extra index entry of a counted message",
       [](BaseImage& b) { b[notices::kMsgIdx].insert(b[notices::kMsgIdx].end(), {2, 0, 1}); },
       "msgidx.bbs holds 3 entries for 2 messages, the last numbered 2, not above message 2, "
       "the highest in msginfo.bbs."},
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
    // Damage must never lead to a cut, so the sizes come back as they were given.
    EXPECT_EQ(checked.check.cutTo, SizesOf(base));
  }
}

TEST(BaseCheck, AFailedReadIsReportedAsSuch) {
  BaseImage base;
  AddMessage(base, {1, 1, "One\r"});
  BaseCheck check = notices::CheckBase(SizesOf(base), base[notices::kMsgInfo],
                                       [](notices::BaseFile, std::int64_t, std::span<std::uint8_t>) {
                                         // Refuses each read, so the check has sizes and
                                         // msginfo.bbs but no header. That must not be taken for
                                         // damage.
                                         return false;
                                       });
  EXPECT_EQ(check.verdict, BaseVerdict::kUnreadable);
}

}  // namespace
