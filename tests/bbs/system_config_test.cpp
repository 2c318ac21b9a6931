/*
 * Builds config images with MakeConfig, alters bytes at fixed offsets and checks what
 * bbs::DecodeSystemConfig makes of them. The cases cover the decoded fields, images shorter and
 * longer than the 3191 bytes that are kept, and the generation told from the length. SystemPathOf
 * works on the decoded result, so its cases go through both calls: bytes to config, then config to
 * a path or a problem text.
 */
#include "bbs/system_config.h"

#include <gtest/gtest.h>

#include "bbs/bytes.h"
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
  // A stored string is a length byte followed by its text, here at 812 and 813. The length of 200
  // must be cut to 60, or the path would run on into the bytes behind its room.
  bytes[812] = 200;                                  // more than the room of 60
  for (int i = 0; i < 60; ++i) bytes[813 + i] = 'T';
  bytes[1258] = 150;                                 // a name longer than the field it goes to
  for (int i = 0; i < 150; ++i) bytes[1259 + i] = static_cast<std::uint8_t>('a' + i % 26);
  bbs::SystemConfig c = bbs::DecodeSystemConfig(bytes);
  EXPECT_EQ(c.textFilesPath, std::string(60, 'T'));
  EXPECT_EQ(c.systemName.size(), 150u);
}

TEST(SystemConfig, AShortImageReadsAsZerosPastItsEnd) {
  auto full = MakeConfig({"C:\\T\\", "C:\\M\\", "Board", "Sysop", 2, 280, 5, "", 3191});
  // Each prefix from 0 to 3191 bytes is tried. The zone's low byte is at 1178, so 1179 bytes are
  // enough to read 2: the high byte is zero whether stored or filled in. The message path's length
  // byte is at 995, so with 995 bytes or fewer its length reads as 0.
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

TEST(SystemConfig, TheLengthOfTheFileTellsTheGeneration) {
  auto bytes = MakeConfig({});
  EXPECT_EQ(bbs::DecodeSystemConfig(bytes).generation, bbs::RaGeneration::kRa1);
  EXPECT_EQ(bbs::DecodeSystemConfig(bytes).bytesRead, 3191u);
  bytes.resize(6331);
  bbs::SystemConfig ra2 = bbs::DecodeSystemConfig(bytes);
  EXPECT_EQ(ra2.generation, bbs::RaGeneration::kRa2);
  EXPECT_EQ(ra2.bytesRead, 6331u);
  EXPECT_EQ(ra2.sysopName, "Sam Sysop");
}

TEST(SystemConfig, SystemPathIsKnownOnlyWhenTheFileHoldsASoundOne) {
  struct Case {
    const char* what;
    std::size_t fileSize;
    int lengthByte;  // -1: as MakeConfig stores the path
    std::string path;
    bool known;
    std::string problem;
  };
  const Case cases[] = {
      {"a path", 3191, -1, "C:\\RA\\", true, ""},
      {"a full path of 60", 3191, -1, std::string(60, 'P'), true, ""},
      {"an empty path", 3191, -1, "", false, "is empty"},
      {"a length byte above 60", 3191, 61, "C:\\RA\\", false, "length byte of 61, above 60"},
      {"a file that ends before the path", 1056, -1, "C:\\RA\\", false, "holds 1056 bytes, too few"},
      {"a file that ends inside the path", 1060, -1, "C:\\RA\\", false, "holds 1060 bytes, too few"},
      {"a file that ends right after the path", 1063, -1, "C:\\RA\\", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto bytes = MakeConfig({});
    bbs::PutShortString(bytes, 1056, 60, c.path);
    if (c.lengthByte >= 0) bytes[1056] = static_cast<std::uint8_t>(c.lengthByte);
    // Cut last, since the path at 1056 is first written into the full image. Its six characters
    // end at 1056 + 1 + 6 = 1063, so 1063 bytes are enough although the room for 60 goes on
    // further; 1060 bytes hold just three of them.
    bytes.resize(c.fileSize);
    bbs::SystemPath path = bbs::SystemPathOf(bbs::DecodeSystemConfig(bytes));
    EXPECT_EQ(path.known, c.known) << path.problem;
    if (c.known) {
      EXPECT_EQ(path.path, c.path);
    }
    // An empty expected text is found in any string, so this check bears on the cases that have a
    // problem.
    EXPECT_NE(path.problem.find(c.problem), std::string::npos) << path.problem;
  }
}

}  // namespace
