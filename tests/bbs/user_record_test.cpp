#include "bbs/user_record.h"

#include <gtest/gtest.h>

#include "support/bbs_fixture.h"

namespace {

using testing_support::MakeUserRecord;
using testing_support::UserFields;

TEST(UserRecord, DecodesSignedWordsAndCarriesEveryOtherByte) {
  UserFields fields;
  fields.name = "JOHN SMITH";
  fields.credit = -1;
  fields.security = static_cast<std::int16_t>(40000);
  fields.flags = {0x01, 0x00, 0x00, 0x80};
  auto bytes = MakeUserRecord(fields);
  bbs::UserRecord r = bbs::DecodeUserRecord(std::span<const std::uint8_t, 158>(bytes.data(), 158));
  EXPECT_EQ(r.name, "JOHN SMITH");
  EXPECT_EQ(r.credit, -1);
  EXPECT_EQ(r.security, -25536);
  EXPECT_EQ(r.flags[3], 0x80);
  bbs::StoreChangedFields(r);
  EXPECT_EQ(std::vector<std::uint8_t>(r.raw.begin(), r.raw.end()), bytes);

  r.credit = 7;
  r.security = 5;
  r.flags[1] = 0x04;
  bbs::StoreChangedFields(r);
  auto expected = bytes;
  expected[124] = 7; expected[125] = 0;
  expected[132] = 5; expected[133] = 0;
  expected[121] = 0x04;
  EXPECT_EQ(std::vector<std::uint8_t>(r.raw.begin(), r.raw.end()), expected);
}

TEST(UserRecord, AllZeroRecordIsEmpty) {
  std::array<std::uint8_t, 158> zero{};
  bbs::UserRecord r = bbs::DecodeUserRecord(zero);
  EXPECT_EQ(r.name, "");
  EXPECT_EQ(r.city, "");
  EXPECT_EQ(r.credit, 0);
  EXPECT_EQ(r.security, 0);
}

}  // namespace
