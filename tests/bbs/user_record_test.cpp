/*
 * Checks that user records survive decoding, editing and storing in both layouts, the 158-byte 1.x
 * record and the longer 2.x one. A codec chosen by generation turns bytes into a UserRecord that
 * keeps those bytes beside the decoded fields, and StoreChangedFields writes credit, security and
 * flags back into them. Comparing the raw bytes with the input shows whether anything else moved.
 */
#include "bbs/user_record.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

#include "support/bbs_fixture.h"

namespace {

using bbs::RaGeneration;
using testing_support::Bytes;
using testing_support::MakeRa2UserRecord;
using testing_support::MakeUserRecord;
using testing_support::Ra2UserFields;
using testing_support::UserFields;

const bbs::UserCodec& kRa1 = bbs::UserCodecFor(RaGeneration::kRa1);
const bbs::UserCodec& kRa2 = bbs::UserCodecFor(RaGeneration::kRa2);

Bytes Raw(const bbs::UserRecord& r) { return Bytes(r.raw.begin(), r.raw.end()); }

TEST(UserRecord, DecodesSignedWordsAndCarriesEveryOtherByte) {
  UserFields fields;
  fields.name = "JOHN SMITH";
  fields.credit = -1;
  // 40000 does not fit a signed 16-bit word and reads as 40000 - 65536 = -25536.
  fields.security = static_cast<std::int16_t>(40000);
  fields.flags = {0x01, 0x00, 0x00, 0x80};
  auto bytes = MakeUserRecord(fields);
  bbs::UserRecord r = bbs::DecodeUserRecord(std::span<const std::uint8_t, 158>(bytes.data(), 158));
  EXPECT_EQ(r.name, "JOHN SMITH");
  EXPECT_EQ(r.credit, -1);
  EXPECT_EQ(r.security, -25536);
  EXPECT_EQ(r.flags[3], 0x80);
  // Storing with no field changed must give the same bytes back; the edits that follow build on
  // that.
  bbs::StoreChangedFields(r);
  EXPECT_EQ(Raw(r), bytes);

  r.credit = 7;
  r.security = 5;
  r.flags[1] = 0x04;
  bbs::StoreChangedFields(r);
  auto expected = bytes;
  // Words are stored low byte first. Credit was -1, or FF FF, so both of its bytes change, to 07
  // 00. The flags start at 120, which puts flags[1] at 121.
  expected[124] = 7; expected[125] = 0;
  expected[132] = 5; expected[133] = 0;
  expected[121] = 0x04;
  EXPECT_EQ(Raw(r), expected);
}

TEST(UserRecord, AllZeroRecordIsEmpty) {
  std::array<std::uint8_t, 158> zero{};
  bbs::UserRecord r = bbs::DecodeUserRecord(zero);
  EXPECT_EQ(r.name, "");
  EXPECT_EQ(r.city, "");
  EXPECT_EQ(r.credit, 0);
  EXPECT_EQ(r.security, 0);
}

// The values are picked to show a wrong width or sign: 40000, 50000 and 65535 would turn negative
// as signed 16-bit words, and 70000 would lose its top bit in 16.
TEST(UserRecord, Ra2FieldsSitAtTheirOffsetsWithTheirWidthsAndSigns) {
  Ra2UserFields f;
  f.name = "ANNA LONGNAME";
  f.city = "Lerwick";
  f.flags = {0x81, 0x42, 0x24, 0x18};
  f.attribute = 0x01;  // deleted: carried like any other record
  f.credit = 40000;
  f.pending = -7;
  f.msgsPosted = 65535;
  f.security = 40000;
  f.lastRead = 70000;
  f.timesCalled = std::numeric_limits<std::int32_t>::max();
  f.uploads = 2147483000;
  f.downloads = -1;
  f.uploadKb = 1 << 30;
  f.downloadKb = std::numeric_limits<std::int32_t>::min();
  f.elapsed = -5;
  f.screenLength = 50000;
  Bytes bytes = MakeRa2UserRecord(f);
  bbs::UserRecord r = kRa2.Decode(bytes);
  EXPECT_EQ(r.generation, RaGeneration::kRa2);
  EXPECT_EQ(r.name, "ANNA LONGNAME");
  EXPECT_EQ(r.city, "Lerwick");
  EXPECT_EQ(r.lastTime, "12:34");
  EXPECT_EQ(r.lastDate, "03-06-90");
  EXPECT_EQ(r.flags, f.flags);
  EXPECT_EQ(r.credit, 40000);
  EXPECT_EQ(r.msgsPosted, 65535);
  EXPECT_EQ(r.security, 40000);
  EXPECT_EQ(r.lastRead, 70000);
  EXPECT_EQ(r.timesCalled, std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(r.uploads, 2147483000);
  EXPECT_EQ(r.downloads, -1);
  EXPECT_EQ(r.uploadKb, 1 << 30);
  EXPECT_EQ(r.downloadKb, std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(r.elapsed, -5);
  EXPECT_EQ(r.screenLength, 50000);
  EXPECT_EQ(Raw(r), bytes);
}

// Credit, security and flags go back at the generation's widths; the fields then hold
// what the record stores, and no other byte moves.
TEST(UserRecord, StoredFieldsTakeTheGenerationsWidths) {
  struct Case {
    const char* what;
    RaGeneration generation;
    std::int32_t credit, security;
    // What the fields must hold after storing. In 16 bits 64000 and -1536 are the same pattern
    // (64000 - 65536 = -1536), so 1.x reads it as signed -1536 and 2.x as unsigned 64000.
    std::int32_t creditRead, securityRead;
  };
  const Case cases[] = {
      {"1.x credit -1", RaGeneration::kRa1, -1, 10, -1, 10},
      {"1.x credit above 32767 keeps its 16 bits", RaGeneration::kRa1, 40000, 10, -25536, 10},
      {"1.x security above 32767 reads signed", RaGeneration::kRa1, 5, 64000, 5, -1536},
      {"2.x credit above 32767", RaGeneration::kRa2, 40000, 10, 40000, 10},
      {"2.x credit -1", RaGeneration::kRa2, -1, 10, -1, 10},
      {"2.x security above 32767 reads unsigned", RaGeneration::kRa2, 5, 64000, 5, 64000},
      {"2.x security given as a negative 16-bit level", RaGeneration::kRa2, 5, -1536, 5, 64000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool ra2 = c.generation == RaGeneration::kRa2;
    Bytes before = ra2 ? MakeRa2UserRecord({}) : MakeUserRecord({});
    bbs::UserRecord r = bbs::UserCodecFor(c.generation).Decode(before);
    r.credit = c.credit;
    r.security = c.security;
    r.flags = {0xFF, 0x00, 0xAA, 0x55};
    bbs::StoreChangedFields(r);
    EXPECT_EQ(r.credit, c.creditRead);
    EXPECT_EQ(r.security, c.securityRead);
    // Decoding the raw bytes afresh shows that the stored bytes, and not just the fields in r,
    // have the expected values.
    bbs::UserRecord again = bbs::UserCodecFor(c.generation).Decode(r.raw);
    EXPECT_EQ(again.credit, c.creditRead);
    EXPECT_EQ(again.security, c.securityRead);
    EXPECT_EQ(again.flags, r.flags);
    // Credit takes four bytes in 2.x and two in 1.x; flags take four and security two in both.
    // Bytes outside these ranges must equal those from before the store.
    const std::size_t flags = ra2 ? 436 : 120, credit = ra2 ? 440 : 124, security = ra2 ? 450 : 132;
    const std::size_t creditSize = ra2 ? 4 : 2;
    for (std::size_t i = 0; i < before.size(); ++i) {
      bool owned = (i >= flags && i < flags + 4) || (i >= credit && i < credit + creditSize) ||
                   (i >= security && i < security + 2);
      if (!owned) {
        ASSERT_EQ(r.raw[i], before[i]) << "offset " << i;
      }
    }
  }
}

TEST(UserRecord, EncodingADecodedRecordGivesItsBytesBack) {
  // The fixed seed gives the same bytes on each run, so a failing round can be repeated. Random
  // bytes also put arbitrary values in the length bytes of the strings, and these must come back
  // unaltered.
  std::mt19937 random(7);
  for (const bbs::UserCodec* codec : {&kRa1, &kRa2}) {
    for (int round = 0; round < 50; ++round) {
      Bytes bytes(codec->RecordSize());
      for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
      bbs::UserRecord r = codec->Decode(bytes);
      bbs::StoreChangedFields(r);
      ASSERT_EQ(Raw(r), bytes) << "record size " << codec->RecordSize() << ", round " << round;
    }
  }
}

TEST(UserRecord, DecodingIntoARecordGivesWhatDecodeGives) {
  Ra2UserFields f;
  f.name = "A NAME LONGER THAN SIXTEEN";
  f.credit = 70000;
  Bytes ra2 = MakeRa2UserRecord(f), ra1 = MakeUserRecord({});
  // The same object goes from 1.x to 2.x and back, so its raw bytes must grow and then shrink.
  // Comparing them compares sizes too, so bytes left over from the longer record would fail the
  // last check.
  bbs::UserRecord into = kRa1.Decode(ra1);
  kRa2.DecodeInto(ra2, into);
  bbs::UserRecord fresh = kRa2.Decode(ra2);
  EXPECT_EQ(into.generation, RaGeneration::kRa2);
  EXPECT_EQ(Raw(into), ra2);
  EXPECT_EQ(into.name, fresh.name);
  EXPECT_EQ(into.credit, 70000);
  kRa1.DecodeInto(ra1, into);
  EXPECT_EQ(Raw(into), ra1);
  EXPECT_EQ(into.name, "JOHN SMITH");
  EXPECT_EQ(into.credit, 30);
}

TEST(UserRecord, RaOneSumsWrapInThirtyTwoBitsAndRaTwoSumsDoNot) {
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  // 1.x sums wrap round as two's complement past 32 bits, as they always have.
  EXPECT_EQ(kRa1.AddToSum(kMax, 1), std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(kRa1.AddToSum(100, -32768), 100 - 32768);
  // 2.x counters above 2^31 in total are summed in full.
  std::int64_t sum = 0;
  // Three times 2147483647 is 6442450941, which needs the 64-bit sum; a negative counter then
  // takes one away.
  for (int i = 0; i < 3; ++i) sum = kRa2.AddToSum(sum, kMax);
  EXPECT_EQ(sum, 3 * static_cast<std::int64_t>(kMax));
  EXPECT_EQ(kRa2.AddToSum(sum, -1), 3 * static_cast<std::int64_t>(kMax) - 1);
}

}  // namespace
