// One 158-byte record of USERS.BBS. Little-endian throughout; every word is read signed.
//
//   off size field         form
//     0   36 name          short string of 35
//    36   26 city          short string of 25
//    62   16 password      short string of 15   (carried)
//    78   13 dataPhone     short string of 12   (carried)
//    91   13 voicePhone    short string of 12   (carried)
//   104    6 lastTime      short string of 5
//   110    9 lastDate      short string of 8
//   119    1 attribute     byte                 (carried)
//   120    4 flags         groups A, B, C, D; bit n has the value 2^(n-1)
//   124    2 credit        signed word
//   126    2 pending       word                 (carried)
//   128    2 msgsPosted    signed word
//   130    2 lastRead      signed word
//   132    2 security      signed word
//   134    2 timesCalled   signed word
//   136    2 uploads       signed word
//   138    2 downloads     signed word
//   140    2 uploadKb      signed word
//   142    2 downloadKb    signed word
//   144    2 todayKb       word                 (carried)
//   146    2 elapsed       signed word
//   148    2 screenLength  signed word
//   150    8 extra         bytes                (carried)
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace bbs {

inline constexpr std::size_t kUserRecordSize = 158;

struct UserRecord {
  // The bytes as read; only credit, security and flags are ever written back into them.
  std::array<std::uint8_t, kUserRecordSize> raw{};

  std::string name, city, lastTime, lastDate;
  std::array<std::uint8_t, 4> flags{};
  std::int16_t credit = 0, msgsPosted = 0, lastRead = 0, security = 0, timesCalled = 0,
               uploads = 0, downloads = 0, uploadKb = 0, downloadKb = 0, elapsed = 0,
               screenLength = 0;
};

// Decodes the fields of a whole record.
UserRecord DecodeUserRecord(std::span<const std::uint8_t, kUserRecordSize> bytes);
// Writes credit, security and flags into raw; every other byte stays as it came in.
void StoreChangedFields(UserRecord& record);

}  // namespace bbs
