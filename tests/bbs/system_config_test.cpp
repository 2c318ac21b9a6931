#include "bbs/system_config.h"

#include <gtest/gtest.h>

#include "support/bbs_fixture.h"

namespace {

using testing_support::ConfigFields;
using testing_support::MakeConfig;

TEST(SystemConfig, DecodesTheFieldsItUses) {
  ConfigFields fields;
  fields.textFilesPath = "C:\\RA\\TXT\\";
  fields.msgBasePath = "C:\\RA\\MSG\\";
  fields.systemName = "Night Owl";
  fields.sysopName = "Pat Sysop";
  fields.zone = 0x1234;
  fields.net = 65535;
  fields.node = 7;
  auto bytes = MakeConfig(fields);
  bbs::SystemConfig c = bbs::DecodeSystemConfig(bytes);
  EXPECT_EQ(c.textFilesPath, "C:\\RA\\TXT\\");
  EXPECT_EQ(c.msgBasePath, "C:\\RA\\MSG\\");
  EXPECT_EQ(c.systemName, "Night Owl");
  EXPECT_EQ(c.sysopName, "Pat Sysop");
  EXPECT_EQ(c.zone, 0x1234);
  EXPECT_EQ(c.net, 65535);
  EXPECT_EQ(c.node, 7);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), c.image.begin()));
}

TEST(SystemConfig, PathsAreCutToTheirRoomAndNamesTakenAsStored) {
  auto bytes = MakeConfig({});
  bytes[812] = 200;                                  // more than the room of 60
  for (int i = 0; i < 60; ++i) bytes[813 + i] = 'T';
  bytes[1258] = 150;                                 // a name longer than the field it goes to
  for (int i = 0; i < 150; ++i) bytes[1259 + i] = static_cast<std::uint8_t>('a' + i % 26);
  bbs::SystemConfig c = bbs::DecodeSystemConfig(bytes);
  EXPECT_EQ(c.textFilesPath, std::string(60, 'T'));
  EXPECT_EQ(c.systemName.size(), 150u);
}

TEST(SystemConfig, AShortImageReadsAsZerosPastItsEnd) {
  auto full = MakeConfig({"C:\\T\\", "C:\\M\\", "Board", "Sysop", 2, 280, 5});
  for (std::size_t length = 0; length <= full.size(); ++length) {
    bbs::SystemConfig c =
        bbs::DecodeSystemConfig(std::span<const std::uint8_t>(full.data(), length));
    for (std::size_t i = length; i < bbs::kConfigImageSize; ++i) ASSERT_EQ(c.image[i], 0) << length;
    EXPECT_EQ(c.zone, length > 1178 ? 2 : 0) << length;
    if (length <= 995) {
      EXPECT_EQ(c.msgBasePath, "") << length;
    }
  }
  bbs::SystemConfig empty = bbs::DecodeSystemConfig({});
  EXPECT_EQ(empty.msgBasePath, "");
  EXPECT_EQ(empty.sysopName, "");
  EXPECT_EQ(empty.node, 0);
  // A longer image keeps only its first 3191 bytes.
  full.resize(5000, 0xEE);
  EXPECT_EQ(bbs::DecodeSystemConfig(full).image.back(), 0);
}

}  // namespace
