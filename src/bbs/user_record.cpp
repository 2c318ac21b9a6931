/*
 * Turns the bytes of a user record into generation-neutral fields and puts the changed ones back.
 * Decoding goes through a codec that picks one of two layouts; both fill the same fields and keep
 * a full copy of the bytes in raw. Storing works on that copy, so a record has to be decoded,
 * edited and then stored for its carried bytes to survive.
 */
#include "bbs/user_record.h"

#include <algorithm>

#include "bbs/bytes.h"

namespace bbs {
namespace {

constexpr UserCodec kRa1Codec(RaGeneration::kRa1);
constexpr UserCodec kRa2Codec(RaGeneration::kRa2);

// A short string into a string that keeps its storage.
void AssignShortString(std::string& into, std::span<const std::uint8_t> b, std::size_t at,
                       std::size_t room) {
  // The length byte is capped at the room: a name whose length byte is 200 gives 35 characters, so
  // the copy never runs into the next field.
  into.assign(reinterpret_cast<const char*>(b.data() + at + 1), std::min<std::size_t>(b[at], room));
}

// Name and city sit at the same offsets in both generations; time and date do not.
void DecodeTexts(UserRecord& r, std::span<const std::uint8_t> b, std::size_t lastTime,
                 std::size_t lastDate) {
  AssignShortString(r.name, b, ra1_user::kName, kUserNameRoom);
  AssignShortString(r.city, b, ra1_user::kCity, kUserCityRoom);
  AssignShortString(r.lastTime, b, lastTime, kUserTimeRoom);
  AssignShortString(r.lastDate, b, lastDate, kUserDateRoom);
}

void DecodeRa1(std::span<const std::uint8_t> b, UserRecord& r) {
  using namespace ra1_user;
  r.generation = RaGeneration::kRa1;
  r.raw.assign(b.begin(), b.begin() + kRa1UserRecordSize);
  DecodeTexts(r, b, kLastTime, kLastDate);
  std::copy_n(b.begin() + kFlags, kUserFlagGroups, r.flags.begin());
  r.credit = GetS16le(b, kCredit);
  r.msgsPosted = GetS16le(b, kMsgsPosted);
  r.lastRead = GetS16le(b, kLastRead);
  r.security = GetS16le(b, kSecurity);
  r.timesCalled = GetS16le(b, kTimesCalled);
  r.uploads = GetS16le(b, kUploads);
  r.downloads = GetS16le(b, kDownloads);
  r.uploadKb = GetS16le(b, kUploadKb);
  r.downloadKb = GetS16le(b, kDownloadKb);
  r.elapsed = GetS16le(b, kElapsed);
  r.screenLength = GetS16le(b, kScreenLength);
}

void DecodeRa2(std::span<const std::uint8_t> b, UserRecord& r) {
  using namespace ra2_user;
  r.generation = RaGeneration::kRa2;
  r.raw.assign(b.begin(), b.begin() + kRa2UserRecordSize);
  DecodeTexts(r, b, kLastTime, kLastDate);
  std::copy_n(b.begin() + kFlags, kUserFlagGroups, r.flags.begin());
  r.credit = GetS32le(b, kCredit);
  // Unsigned here but signed in 1.x: the bytes FF FF give 65535 posted messages, where DecodeRa1
  // gives -1.
  r.msgsPosted = GetU16le(b, kMsgsPosted);
  r.security = GetU16le(b, kSecurity);
  r.lastRead = GetS32le(b, kLastRead);
  r.timesCalled = GetS32le(b, kTimesCalled);
  r.uploads = GetS32le(b, kUploads);
  r.downloads = GetS32le(b, kDownloads);
  r.uploadKb = GetS32le(b, kUploadKb);
  r.downloadKb = GetS32le(b, kDownloadKb);
  r.elapsed = GetS16le(b, kElapsed);
  r.screenLength = GetU16le(b, kScreenLength);
}

}  // namespace

UserRecord UserCodec::Decode(std::span<const std::uint8_t> bytes) const {
  UserRecord r;
  DecodeInto(bytes, r);
  return r;
}

// Both decoders set every field and resize raw, so nothing of the previous record stays in a
// reused one, even when the generation changes.
void UserCodec::DecodeInto(std::span<const std::uint8_t> bytes, UserRecord& into) const {
  if (generation_ == RaGeneration::kRa2) {
    DecodeRa2(bytes, into);
  } else {
    DecodeRa1(bytes, into);
  }
}

std::int64_t UserCodec::AddToSum(std::int64_t sum, std::int32_t value) const {
  if (generation_ == RaGeneration::kRa2) return sum + value;
  // Added as unsigned, where overflow is defined to wrap: 2147483647 + 1 becomes -2147483648.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(sum) + static_cast<std::uint32_t>(value));
}

const UserCodec& UserCodecFor(RaGeneration generation) {
  return generation == RaGeneration::kRa2 ? kRa2Codec : kRa1Codec;
}

UserRecord DecodeUserRecord(std::span<const std::uint8_t, kRa1UserRecordSize> bytes) {
  UserRecord r;
  DecodeRa1(bytes, r);
  return r;
}

void StoreChangedFields(UserRecord& r) {
  // A record built by hand may hold fewer bytes than its generation's size.
  if (r.raw.size() < UserRecordSizeOf(r.generation)) r.raw.resize(UserRecordSizeOf(r.generation));
  // Taken after the resize, which may move the storage the span points to.
  std::span<std::uint8_t> raw(r.raw);
  if (r.generation == RaGeneration::kRa2) {
    using namespace ra2_user;
    std::copy(r.flags.begin(), r.flags.end(), raw.begin() + kFlags);
    PutS32le(raw, kCredit, r.credit);
    PutU16le(raw, kSecurity, static_cast<std::uint16_t>(r.security));
    // Credit fits its 32-bit field exactly, so only security is read back: -1 is stored as FFFF
    // and becomes 65535.
    r.security = GetU16le(raw, kSecurity);
    return;
  }
  using namespace ra1_user;
  std::copy(r.flags.begin(), r.flags.end(), raw.begin() + kFlags);
  PutS16le(raw, kCredit, static_cast<std::int16_t>(r.credit));
  PutS16le(raw, kSecurity, static_cast<std::int16_t>(r.security));
  // The cast to 16 bits keeps the low word, so a credit of 70000 becomes 4464 both in raw and in
  // the field.
  r.credit = GetS16le(raw, kCredit);
  r.security = GetS16le(raw, kSecurity);
}

}  // namespace bbs
