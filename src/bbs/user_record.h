// One record of USERS.BBS, in either generation, decoded into one generation-neutral
// UserRecord by the codec of its generation. Little-endian throughout; a short string
// of n is a length byte and room for n characters.
//
// RA 1.x, 158 bytes; every word is read signed.
//   off size field         form
//     0   36 name          short string of 35
//    36   26 city          short string of 25
//    62   16 password      short string of 15   (carried)
//    78   13 dataPhone     short string of 12   (carried)
//    91   13 voicePhone    short string of 12   (carried)
//   104    6 lastTime      short string of 5
//   110    9 lastDate      short string of 8
//   119    1 attribute     byte; bit 0 deleted  (carried)
//   120    4 flags         groups A, B, C, D; bit n has the value 2^(n-1)
//   124    2 credit        signed word
//   126    2 pending       signed word          (carried)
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
//
// RA 2.x, 1016 bytes.
//   off size field         form
//     0   36 name          short string of 35
//    36   26 city          short string of 25
//    62  357 ...           organisation, address, handle, comment, password CRC,
//                          phones                 (carried)
//   419    6 lastTime      short string of 5
//   425    9 lastDate      short string of 8
//   434    1 attribute     byte; bit 0 deleted  (carried)
//   435    1 attribute2    byte                 (carried)
//   436    4 flags         groups A, B, C, D, as in 1.x
//   440    4 credit        signed long
//   444    4 pending       signed long          (carried)
//   448    2 msgsPosted    word
//   450    2 security      word
//   452    4 lastRead      signed long
//   456    4 timesCalled   signed long
//   460    4 uploads       signed long
//   464    4 downloads     signed long
//   468    4 uploadKb      signed long
//   472    4 downloadKb    signed long
//   476    4 todayKb       signed long          (carried)
//   480    2 elapsed       signed word
//   482    2 screenLength  word
//   484  532 ...           dates, areas, language, protocol, free space (carried)
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bbs/ra_generation.h"

namespace bbs {

namespace ra1_user {
inline constexpr std::size_t kName = 0, kCity = 36, kPassword = 62, kDataPhone = 78,
                             kVoicePhone = 91, kLastTime = 104, kLastDate = 110, kAttribute = 119,
                             kFlags = 120, kCredit = 124, kPending = 126, kMsgsPosted = 128,
                             kLastRead = 130, kSecurity = 132, kTimesCalled = 134, kUploads = 136,
                             kDownloads = 138, kUploadKb = 140, kDownloadKb = 142, kTodayKb = 144,
                             kElapsed = 146, kScreenLength = 148, kExtra = 150;
inline constexpr std::size_t kPasswordRoom = 15, kPhoneRoom = 12;
}  // namespace ra1_user

namespace ra2_user {
inline constexpr std::size_t kName = 0, kCity = 36, kLastTime = 419, kLastDate = 425,
                             kAttribute = 434, kAttribute2 = 435, kFlags = 436, kCredit = 440,
                             kPending = 444, kMsgsPosted = 448, kSecurity = 450, kLastRead = 452,
                             kTimesCalled = 456, kUploads = 460, kDownloads = 464, kUploadKb = 468,
                             kDownloadKb = 472, kTodayKb = 476, kElapsed = 480, kScreenLength = 482;
}  // namespace ra2_user

// Rooms of the short strings, the same in both generations.
inline constexpr std::size_t kUserNameRoom = 35, kUserCityRoom = 25, kUserTimeRoom = 5,
                             kUserDateRoom = 8;
inline constexpr std::size_t kUserFlagGroups = 4;
inline constexpr std::uint8_t kUserDeleted = 0x01;  // attribute bit 0

struct UserRecord {
  RaGeneration generation = RaGeneration::kRa1;
  // The bytes as read, the record's whole size; only credit, security and flags are ever
  // written back into them.
  std::vector<std::uint8_t> raw = std::vector<std::uint8_t>(kRa1UserRecordSize);

  std::string name, city, lastTime, lastDate;
  std::array<std::uint8_t, kUserFlagGroups> flags{};
  // Wide enough for either generation: 1.x words are signed 16-bit; in 2.x credit and
  // the counters are signed 32-bit, msgsPosted, security and screenLength unsigned
  // 16-bit, elapsed signed 16-bit. The attribute and pending are carried in raw: nothing
  // reads them.
  std::int32_t credit = 0, msgsPosted = 0, lastRead = 0, security = 0,
               timesCalled = 0, uploads = 0, downloads = 0, uploadKb = 0, downloadKb = 0,
               elapsed = 0, screenLength = 0;
};

// The codec of one generation; chosen once with UserCodecFor.
class UserCodec {
 public:
  constexpr explicit UserCodec(RaGeneration generation) : generation_(generation) {}
  // 158 or 1016.
  std::size_t RecordSize() const { return UserRecordSizeOf(generation_); }
  // Nothing when a user file of `size` bytes can be read as this generation's records.
  std::optional<UserFileMisfit> CheckFileFit(std::uint64_t size) const {
    return CheckUserFileFit(size, generation_);
  }
  // Decodes the first RecordSize() bytes of `bytes`, which must hold them.
  UserRecord Decode(std::span<const std::uint8_t> bytes) const;
  // The same into an existing record, reusing its storage: a pass over many records
  // then allocates nothing per record.
  void DecodeInto(std::span<const std::uint8_t> bytes, UserRecord& into) const;
  // sum + value, at the width of this generation's sums: 1.x sums stay 32-bit and wrap
  // round as two's complement, 2.x sums are 64-bit.
  std::int64_t AddToSum(std::int64_t sum, std::int32_t value) const;

 private:
  RaGeneration generation_;
};

// The codec of a generation.
const UserCodec& UserCodecFor(RaGeneration generation);

// Decodes one 1.x record.
UserRecord DecodeUserRecord(std::span<const std::uint8_t, kRa1UserRecordSize> bytes);
// Writes credit, security and flags into raw at the widths of the record's generation
// and reads them back, so the fields hold what the record now stores (a security of
// 40000 reads -25536 in 1.x); every other byte stays as it came in.
void StoreChangedFields(UserRecord& record);

}  // namespace bbs
