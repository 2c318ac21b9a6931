// The merge of another program's change with tonight's: for each field the night changed,
// the other program's value where it changed that field too, tonight's where it did not.
#include "accounting/records_as_read.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "accounting_fixture.h"
#include "bbs/user_record.h"
#include "support/bbs_fixture.h"

namespace {

using accounting_test::AccountModeOptions;
using accounting_test::kEnabled;
using accounting_test::kLower;
using accounting_test::kWarning;
using testing_support::UserFields;

// One version of a user record, reduced to the fields the cases vary.
struct Side {
  std::int16_t credit;
  std::int16_t security;
  std::uint8_t flagsA, flagsB;
  // The default lets rows leave it out; the row that sets 7 shows that the other program's value
  // survives the merge.
  std::int16_t calls = 0;  // a field the night never changes
};

UserFields Fields(const Side& s) {
  UserFields f;
  f.credit = s.credit;
  f.security = s.security;
  f.flags = {s.flagsA, s.flagsB, 0, 0};
  f.timesCalled = s.calls;
  return f;
}

TEST(RecordsAsRead, MergeKeepsTheOtherProgramsChangeOfAFieldAndTonightsOfTheRest) {
  const bbs::UserCodec& codec = bbs::UserCodecFor(bbs::RaGeneration::kRa1);
  struct Case {
    const char* what;
    // In the renewal row credit was read as 11, tonight made it 10 and the other program 41: the
    // merge keeps 41 and repeats the debit, giving 40. With 0 from the other program it stays 0
    // instead of going to -1. Flags merge bit by bit: in the last row the enabled bit stays
    // cleared as the other program left it, while tonight's warning bit is added.
    Side read, tonight, theirs, expected;
    bool debited;
  };
  // A1 enables, A2 warns, B3 is the lowered flag.
  const Case cases[] = {
      {"a renewal during the night keeps tonight's debit",
       {11, 10, kEnabled, 0}, {10, 10, kEnabled | kWarning, 0}, {41, 10, kEnabled, 0},
       {40, 10, kEnabled | kWarning, 0}, true},
      {"credit the other program set to 0 is not debited again",
       {11, 10, kEnabled, 0}, {10, 10, kEnabled | kWarning, 0}, {0, 10, kEnabled, 0},
       {0, 10, kEnabled | kWarning, 0}, true},
      {"a de-rating stands where the caller only logged off",
       {1, 10, kEnabled | kWarning, 0}, {0, 5, kEnabled, kLower}, {1, 10, kEnabled | kWarning, 0, 7},
       {0, 5, kEnabled, kLower, 7}, true},
      {"a level the other program changed too is its own",
       {1, 10, kEnabled | kWarning, 0}, {0, 5, kEnabled, kLower}, {1, 30, kEnabled | kWarning, 0},
       {0, 30, kEnabled, kLower}, true},
      {"a flag the other program flipped too is its own",
       {11, 10, kEnabled, 0}, {10, 10, kEnabled | kWarning, 0}, {11, 10, 0, 0},
       {10, 10, kWarning, 0}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const testing_support::Bytes read = testing_support::MakeUserRecord(Fields(c.read));
    bbs::UserRecord tonight = codec.Decode(testing_support::MakeUserRecord(Fields(c.tonight)));
    // A new object for each case, so the record noted next has index 0.
    accounting::RecordsAsRead seen(AccountModeOptions(), codec.RecordSize());
    seen.Note(read, c.read.security, {c.read.flagsA, c.read.flagsB, 0, 0}, tonight, c.debited);
    const testing_support::Bytes theirsBytes = testing_support::MakeUserRecord(Fields(c.theirs));
    // Every row's other version differs from the record as read; otherwise there would be nothing
    // to merge.
    EXPECT_FALSE(seen.Same(0, theirsBytes));
    bbs::UserRecord theirs = codec.Decode(theirsBytes);
    // Works in place on the other program's record, so fields the night left alone keep that
    // program's values.
    seen.Merge(0, theirs);
    // Decoded afresh, so the checks see the merged bytes and not just members set in memory.
    const bbs::UserRecord merged = codec.Decode(theirs.raw);
    EXPECT_EQ(merged.credit, c.expected.credit);
    EXPECT_EQ(merged.security, c.expected.security);
    EXPECT_EQ(merged.flags[0], c.expected.flagsA);
    EXPECT_EQ(merged.flags[1], c.expected.flagsB);
    EXPECT_EQ(merged.timesCalled, c.expected.calls);
  }
}

}  // namespace
