/*
 * Checks how a file of 214-byte node records becomes a list of callers, and how a name is looked
 * up in that list. UserOn lays out the records from Node values, some tests then spoil single
 * bytes, and DecodeUsersOnline gives either callers or a problem text. A record's place in the
 * file, counted from 1, is its node number.
 */
#include "bbs/users_online.h"

#include <gtest/gtest.h>

#include "bbs/bytes.h"
#include "support/bbs_fixture.h"

namespace {

using testing_support::Bytes;

// One 214-byte node record; bytes it does not set are zero.
struct Node {
  std::string name;
  std::uint8_t line = 0;
  std::uint8_t attribute = 0;
  std::string handle, city;
  // Declaring the other constructor removes the implicit default one, which {} in the lists below
  // needs to make a free node.
  Node() = default;
  Node(std::string n, std::uint8_t l, std::uint8_t a = 0, std::string h = "", std::string c = "")
      : name(std::move(n)), line(l), attribute(a), handle(std::move(h)), city(std::move(c)) {}
};

Bytes UserOn(const std::vector<Node>& nodes) {
  Bytes b(214 * nodes.size(), 0);
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    // Offsets count from the start of the record. A string takes its length byte plus its room, so
    // the name fills 0 to 35 and the handle starts at 36.
    std::span<std::uint8_t> r = std::span<std::uint8_t>(b).subspan(i * 214, 214);
    bbs::PutShortString(r, 0, 35, nodes[i].name);
    bbs::PutShortString(r, 36, 35, nodes[i].handle);
    r[72] = nodes[i].line;
    bbs::PutShortString(r, 75, 25, nodes[i].city);
    r[102] = nodes[i].attribute;
  }
  return b;
}

TEST(UsersOnline, CallersAreTheNodesWhoseLineIsTheirNumber) {
  struct Case {
    const char* what;
    Bytes file;
    std::vector<std::pair<int, std::string>> callers;
  };
  Bytes junk = UserOn({{}, {}});
  // Node 2 is free (empty name) but the rest of its record holds junk lengths.
  for (std::size_t i = 214 + 1; i < 428; ++i) junk[i] = 0xEE;
  // The line matches node 2 here, so the empty name alone has to keep this record out. The length
  // bytes of 0xEE (238) behind it must not make the file unknown.
  junk[214 + 72] = 2;
  const Case cases[] = {
      {"an empty file: nobody", {}, {}},
      {"a caller on node 2", UserOn({{}, {"Ann Able", 2, 0, "Annie", "Leeds"}}), {{2, "Ann Able"}}},
      {"a crashed node's record looks like a caller", UserOn({{"Bo Brown", 1}}), {{1, "Bo Brown"}}},
      {"a name left behind on another line is no caller", UserOn({{"Bo Brown", 3}, {"Cy", 0}}), {}},
      {"a free node with junk after an empty name", junk, {}},
      {"two callers", UserOn({{"Ann Able", 1}, {}, {"Cy", 3}}), {{1, "Ann Able"}, {3, "Cy"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bbs::UsersOnline online = bbs::DecodeUsersOnline(c.file);
    ASSERT_TRUE(online.known) << online.problem;
    std::vector<std::pair<int, std::string>> got;
    for (const bbs::CallerOnline& caller : online.callers) got.push_back({caller.node, caller.name});
    EXPECT_EQ(got, c.callers);
  }
}

TEST(UsersOnline, AHiddenCallerIsStillOnline) {
  bbs::UsersOnline online = bbs::DecodeUsersOnline(UserOn({{"Sam Sysop", 1, 0x01}, {"Ann Able", 2, 0x02}}));
  ASSERT_EQ(online.callers.size(), 2u);
  EXPECT_TRUE(online.callers[0].hidden);
  EXPECT_FALSE(online.callers[1].hidden);
}

TEST(UsersOnline, AFileThatCannotBeTrustedIsNotKnownAndSaysWhy) {
  struct Case {
    const char* what;
    Bytes file;
    std::string problem;
  };
  Bytes longName = UserOn({{}, {"Ann", 2}});
  // Record 2 begins at 214 and its first byte is the name's length, here one above the room of 35.
  // One bad length makes the whole file unknown, with no callers returned.
  longName[214 + 0] = 36;
  Bytes longHandle = UserOn({{"Ann", 1}});
  longHandle[36] = 40;
  Bytes longCity = UserOn({{"Ann", 1}});
  longCity[75] = 26;
  Bytes ragged = UserOn({{"Ann", 1}});
  ragged.push_back(0);
  const Case cases[] = {
      {"a size that is no whole number of records", ragged, "215 bytes are not a whole number of 214-byte records"},
      {"a caller's name above 35", longName, "node 2 gives its name a length of 36, above 35"},
      {"a caller's handle above 35", longHandle, "node 1 gives its handle a length of 40, above 35"},
      {"a caller's city above 25", longCity, "node 1 gives its city a length of 26, above 25"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bbs::UsersOnline online = bbs::DecodeUsersOnline(c.file);
    EXPECT_FALSE(online.known);
    EXPECT_TRUE(online.callers.empty());
    EXPECT_NE(online.problem.find(c.problem), std::string::npos) << online.problem;
  }
}

TEST(UsersOnline, NamesMatchIgnoringLetterCaseAndTrailingBlanks) {
  EXPECT_TRUE(bbs::SameUserName("Ann Able", "ANN ABLE"));
  EXPECT_TRUE(bbs::SameUserName("ann able  ", "Ann Able"));
  EXPECT_FALSE(bbs::SameUserName(" Ann Able", "Ann Able"));
  EXPECT_FALSE(bbs::SameUserName("Ann Abl", "Ann Able"));
  // Only ASCII letters fold: code page 437 letters are compared as they are.
  EXPECT_FALSE(bbs::SameUserName("J\x94rg", "J\x99RG"));
  // The stored name has the trailing blank this time, so blanks must be ignored whichever of the
  // two names carries them.
  bbs::UsersOnline online = bbs::DecodeUsersOnline(UserOn({{}, {"Ann Able ", 2}}));
  const bbs::CallerOnline* caller = bbs::FindCallerOnline(online, "ANN ABLE");
  ASSERT_NE(caller, nullptr);
  EXPECT_EQ(caller->node, 2);
  EXPECT_EQ(bbs::FindCallerOnline(online, "Bo Brown"), nullptr);
}

}  // namespace
