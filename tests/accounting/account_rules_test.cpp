#include "accounting/account_rules.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "accounting_fixture.h"

namespace {

using namespace accounting_test;
using testing_support::MakeUserRecord;
using testing_support::UserFields;

// Keeps every effect the rules ask for, in order, with the record as the notice saw it
// (decoded from its raw bytes, so a notice can never see stale bytes).
class RecordingEffects : public accounting::RuleEffects {
 public:
  // One line per effect in call order. Comparing the whole vector therefore also catches an extra,
  // missing or reordered effect, and an empty list asserts silence.
  std::vector<std::string> seen;
  void SetStatusText(std::string_view text) override { seen.push_back("status " + std::string(text)); }
  void PostNotice(accounting::NoticeKind kind, const bbs::UserRecord& record) override {
    bbs::UserRecord r = bbs::UserCodecFor(record.generation).Decode(record.raw);
    char text[96];
    // The two flag groups print as one run of hex: flags=0104 is 01 in group A (enabled) and 04 in
    // group B (lower).
    std::snprintf(text, sizeof text, "notice %s credit=%d security=%d flags=%02X%02X",
                  kind == accounting::NoticeKind::kWarning ? "Warning" : "Reduced", r.credit,
                  r.security, r.flags[0], r.flags[1]);
    seen.push_back(text);
  }
  // The number is the record number less one: the de-rating row for record 12 expects "log 11",
  // the one for record 2 "log 1".
  void LogDerating(std::int32_t userNumber, std::string_view name) override {
    seen.push_back("log " + std::to_string(userNumber) + " " + std::string(name));
  }
  void DeratingBeep() override { seen.push_back("beep"); }
};

struct RuleCase {
  const char* what;
  bool mailShot;
  std::uint8_t boardNo;
  std::int32_t recordNumber;
  // Before: credit, security, flags A and B.
  std::int16_t credit, security;
  std::uint8_t flagsA, flagsB;
  // After.
  std::int16_t creditAfter, securityAfter;
  std::uint8_t flagsAAfter, flagsBAfter;
  bool actedOn;
  // In a mail shot row the middle figure is the expected mailShots instead, as the test picks the
  // counter by mode.
  std::int32_t adjusted, pendingRenewals, lowered;
  std::vector<std::string> effects;
};

// E and W are bits of group A and L is a bit of group B, so a row's flag pair must keep them in
// that order.
constexpr std::uint8_t E = kEnabled, W = kWarning, L = kLower;
// Read as signed, the level lies below the cut-off of 20, so its row is debited; an RA 2.x record
// with 40000 is unsigned and stays out.
constexpr std::int16_t kSecurity40000 = static_cast<std::int16_t>(40000);  // reads as -25536

// The limits come from AccountModeOptions: cut-off 20, reduced level 5, 10 warning days. The debit
// comes first and the new credit picks the case: 1 becomes 0 and is de-rated, 2 to 11 become 1 to
// 10 and are warned, 12 becomes 11 and loses both flags. An account already carrying W still
// counts as a pending renewal but gets no second notice. Effect order differs by mode: the account
// mode sets the status text before the notice, a mail shot after it, and a mail shot's notice
// already sees the enabled flag cleared (flags=0204).
const std::vector<RuleCase> kCases = {
    // Account mode with a board: the table of what one pass does to a credit d.
    {"credit 0 is left alone", false, 3, 12, 0, 10, E | W, L, 0, 10, E | W, L, false, 0, 0, 0, {}},
    {"credit -3 is left alone", false, 3, 12, -3, 10, E, L, -3, 10, E, L, false, 0, 0, 0, {}},
    {"credit 1 is de-rated", false, 3, 12, 1, 10, E | W, 0, 0, 5, E, L, true, 1, 0, 1,
     {"log 11 JOHN SMITH", "status Msg Posted - Re: Reduced Access",
      "notice Reduced credit=0 security=5 flags=0104", "beep"}},
    {"de-rating raises a level below the reduced one", false, 3, 2, 1, 3, E, 0, 0, 5, E, L, true, 1, 0, 1,
     {"log 1 JOHN SMITH", "status Msg Posted - Re: Reduced Access",
      "notice Reduced credit=0 security=5 flags=0104", "beep"}},
    {"credit 11 enters the warning range", false, 3, 12, 11, 10, E, L, 10, 10, E | W, 0, true, 1, 1, 0,
     {"status Msg Posted - Re: Warning Message", "notice Warning credit=10 security=10 flags=0100"}},
    {"credit 2 enters the bottom of the warning range", false, 3, 12, 2, 10, E, 0, 1, 10, E | W, 0, true, 1, 1, 0,
     {"status Msg Posted - Re: Warning Message", "notice Warning credit=1 security=10 flags=0100"}},
    {"a warned account gets no second notice", false, 3, 12, 5, 10, E | W, L, 4, 10, E | W, 0, true, 1, 1, 0, {}},
    {"credit 12 clears both flags", false, 3, 12, 12, 10, E | W, L, 11, 10, E, 0, true, 1, 0, 0, {}},
    {"security at the cut-off is accountable", false, 3, 12, 30, 20, E, 0, 29, 20, E, 0, true, 1, 0, 0, {}},
    {"security above the cut-off is not", false, 3, 12, 1, 21, E, 0, 1, 21, E, 0, false, 0, 0, 0, {}},
    {"security read as negative is accountable", false, 3, 12, 30, kSecurity40000, E, 0, 29, kSecurity40000, E, 0,
     true, 1, 0, 0, {}},
    {"no enabled flag, no accounting", false, 3, 12, 1, 10, W, L, 1, 10, W, L, false, 0, 0, 0, {}},
    {"the first record is never accountable", false, 3, 1, 1, 10, E, 0, 1, 10, E, 0, false, 0, 0, 0, {}},
    {"other bits of the flag bytes stay", false, 3, 12, 12, 10, 0xF0 | E | W, 0xF3 | L, 11, 10, 0xF0 | E, 0xF3,
     true, 1, 0, 0, {}},
    // Account mode without a board: the same changes, no notice and no status text.
    {"no board: warning without notice", false, 0, 12, 11, 10, E, 0, 10, 10, E | W, 0, true, 1, 1, 0, {}},
    {"no board: de-rating without notice", false, 0, 12, 1, 10, E, 0, 0, 5, E, L, true, 1, 0, 1,
     {"log 11 JOHN SMITH", "beep"}},
    // MailShot mode: only the enabled flag, only with a board; every accountable record counts.
    {"mail shot clears the enabled flag", true, 3, 12, 0, 10, E | W, L, 0, 10, W, L, true, 0, 1, 0,
     {"notice Warning credit=0 security=10 flags=0204", "status Msg Posted - Re: MailShot"}},
    {"mail shot ignores a negative credit", true, 3, 12, -3, 10, E, 0, -3, 10, 0, 0, true, 0, 1, 0,
     {"notice Warning credit=-3 security=10 flags=0000", "status Msg Posted - Re: MailShot"}},
    {"mail shot skips a level above the cut-off", true, 3, 12, 5, 21, E, 0, 5, 21, E, 0, false, 0, 0, 0, {}},
    {"mail shot skips the first record", true, 3, 1, 5, 10, E, 0, 5, 10, E, 0, false, 0, 0, 0, {}},
    {"mail shot without a board only counts", true, 0, 12, 5, 10, E, 0, 5, 10, E, 0, true, 0, 1, 0, {}},
};

UserFields Fields(std::int16_t credit, std::int16_t security, std::uint8_t a, std::uint8_t b) {
  UserFields s;
  s.credit = credit;
  s.security = security;
  // Groups C and D and the two counters below get nonzero values, so a write that strays into them
  // shows in the byte comparison.
  s.flags = {a, b, 0x5A, 0xA5};
  s.uploads = 7;
  s.downloadKb = -2;
  return s;
}

TEST(AccountRules, EveryRowOfTheRules) {
  for (const RuleCase& c : kCases) {
    SCOPED_TRACE(c.what);
    accounting::AccountOptions options = c.mailShot ? MailShotOptions() : AccountModeOptions();
    // Set after the mode's options are chosen, because the row alone decides whether there is a
    // board.
    options.boardNo = c.boardNo;
    auto before = MakeUserRecord(Fields(c.credit, c.security, c.flagsA, c.flagsB));
    bbs::UserRecord record = bbs::DecodeUserRecord(std::span<const std::uint8_t, 158>(before.data(), 158));
    accounting::RunTotals totals;
    RecordingEffects effects;

    // True means the record was taken up, not that it changed: a mail shot without a board returns
    // true, counts the record and writes nothing.
    bool acted = accounting::ApplyAccountRules(record, c.recordNumber, options, totals, effects);

    EXPECT_EQ(acted, c.actedOn);
    EXPECT_EQ(record.credit, c.creditAfter);
    EXPECT_EQ(record.security, c.securityAfter);
    // Every byte but credit, security and the flags exactly as it came in.
    auto expected = MakeUserRecord(Fields(c.creditAfter, c.securityAfter, c.flagsAAfter, c.flagsBAfter));
    // Comparing raw rather than the decoded fields proves that the new values were also encoded
    // back into the bytes.
    EXPECT_EQ(std::vector<std::uint8_t>(record.raw.begin(), record.raw.end()), expected);
    EXPECT_EQ(totals.adjusted, c.adjusted);
    // A MailShot counts its notices; the account mode its warned accounts.
    EXPECT_EQ(c.mailShot ? totals.mailShots : totals.pendingRenewals, c.pendingRenewals);
    // The counter of the other mode must stay untouched.
    EXPECT_EQ(c.mailShot ? totals.pendingRenewals : totals.mailShots, 0);
    EXPECT_EQ(totals.lowered, c.lowered);
    // Reads are counted by the pass, not by the rules.
    EXPECT_EQ(totals.readsMade, 0);
    EXPECT_EQ(effects.seen, c.effects);
  }
}

TEST(AccountRules, ReducedLevelAbove32767IsStoredAsItsSixteenBits) {
  accounting::AccountOptions options = AccountModeOptions();
  // 64000 is 250 * 256, so the stored low byte is 0 and the high byte 250.
  options.reducedLevel = 64000;
  auto before = MakeUserRecord(Fields(1, 10, E, 0));
  bbs::UserRecord record = bbs::DecodeUserRecord(std::span<const std::uint8_t, 158>(before.data(), 158));
  accounting::RunTotals totals;
  RecordingEffects effects;
  // Record 2, since the first record is never accountable; the byte checks below mean nothing
  // unless the de-rating took place.
  ASSERT_TRUE(accounting::ApplyAccountRules(record, 2, options, totals, effects));
  EXPECT_EQ(record.raw[132], 64000 & 0xFF);
  EXPECT_EQ(record.raw[133], 64000 >> 8);
}

// The same rules over RA 2.x records: a 32-bit credit, an unsigned level.
TEST(AccountRules, Ra2RecordsTakeTheRulesAtTheirWidths) {
  struct Case {
    const char* what;
    std::int32_t credit;
    std::uint16_t security;
    std::int32_t reducedLevel;
    bool actedOn;
    std::int32_t creditAfter, securityAfter;
  };
  // Each row would turn out differently at the older widths: a credit of 40000 read as 16 signed
  // bits is -25536 and would be left alone, and a level of 40000 would be negative and pass the
  // cut-off.
  const Case cases[] = {
      {"credit above 32767 is debited", 40000, 10, 5, true, 39999, 10},
      {"credit -1 is left alone", -1, 10, 5, false, -1, 10},
      {"security above 32767 is above the cut-off", 5, 40000, 5, false, 5, 40000},
      {"de-rating stores a level above 32767 unsigned", 1, 10, 64000, true, 0, 64000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    accounting::AccountOptions options = AccountModeOptions();
    // Without a board no notice is posted, and the de-rating row looks for one.
    options.boardNo = 3;
    options.reducedLevel = c.reducedLevel;
    testing_support::Ra2UserFields f;
    f.credit = c.credit;
    f.security = c.security;
    f.flags = {E, 0, 0, 0};
    testing_support::Bytes before = testing_support::MakeRa2UserRecord(f);
    bbs::UserRecord record = bbs::UserCodecFor(bbs::RaGeneration::kRa2).Decode(before);
    accounting::RunTotals totals;
      RecordingEffects effects;
    EXPECT_EQ(accounting::ApplyAccountRules(record, 2, options, totals, effects), c.actedOn);
    EXPECT_EQ(record.credit, c.creditAfter);
    EXPECT_EQ(record.security, c.securityAfter);
    // Decoding the raw bytes again shows that the values survive storage at full width, not just
    // in the decoded fields.
    bbs::UserRecord stored = bbs::UserCodecFor(bbs::RaGeneration::kRa2).Decode(record.raw);
    EXPECT_EQ(stored.credit, c.creditAfter);
    EXPECT_EQ(stored.security, c.securityAfter);
    // Among these rows just the de-rating ends at 0. Its notice is the third effect, after the log
    // line and the status text.
    if (c.creditAfter == 0) {
      EXPECT_EQ(effects.seen.at(2), "notice Reduced credit=0 security=" + std::to_string(c.securityAfter) +
                                        " flags=0104");
    }
  }
}

}  // namespace

namespace {

TEST(FlagRef, TestsRaisesAndLowersItsOwnBitAndAnAbsentOneNothing) {
  accounting::UserFlags flags{0x00, 0xFF, 0x00, 0x80};
  // Groups count from 1, so b3 is bit 0x04 of the second byte: lowering it turns 0xFF into 0xFB.
  const accounting::FlagRef b3{2, 0x04}, d8{4, static_cast<std::int16_t>(0x80)}, a1{1, 0x01};
  EXPECT_TRUE(b3.IsRaisedIn(flags));
  b3.LowerIn(flags);
  EXPECT_EQ(flags, (accounting::UserFlags{0x00, 0xFB, 0x00, 0x80}));
  EXPECT_TRUE(d8.IsRaisedIn(flags));
  a1.RaiseIn(flags);
  EXPECT_EQ(flags, (accounting::UserFlags{0x01, 0xFB, 0x00, 0x80}));
  // Absent, or a group outside A..D: never raised, never written.
  for (const accounting::FlagRef& off : {accounting::FlagRef{}, accounting::FlagRef{0, 0x01}, accounting::FlagRef{5, 0x01}}) {
    // With every bit set, a reference that still reached some byte would report its flag as
    // raised.
    EXPECT_FALSE(off.IsRaisedIn(accounting::UserFlags{0xFF, 0xFF, 0xFF, 0xFF}));
    off.RaiseIn(flags);
    off.LowerIn(flags);
  }
  // Same value as before the loop: group 0 and group 5 lie just outside the four bytes, and
  // neither raising nor lowering through them may touch a neighbour.
  EXPECT_EQ(flags, (accounting::UserFlags{0x01, 0xFB, 0x00, 0x80}));
}

}  // namespace
