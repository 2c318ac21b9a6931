#include "bbs/user_record.h"

#include <algorithm>

#include "bbs/bytes.h"

namespace bbs {

UserRecord DecodeUserRecord(std::span<const std::uint8_t, kUserRecordSize> b) {
  UserRecord r;
  std::copy(b.begin(), b.end(), r.raw.begin());
  r.name = GetShortString(b, 0, 35);
  r.city = GetShortString(b, 36, 25);
  r.lastTime = GetShortString(b, 104, 5);
  r.lastDate = GetShortString(b, 110, 8);
  std::copy_n(b.begin() + 120, 4, r.flags.begin());
  r.credit = GetS16le(b, 124);
  r.msgsPosted = GetS16le(b, 128);
  r.lastRead = GetS16le(b, 130);
  r.security = GetS16le(b, 132);
  r.timesCalled = GetS16le(b, 134);
  r.uploads = GetS16le(b, 136);
  r.downloads = GetS16le(b, 138);
  r.uploadKb = GetS16le(b, 140);
  r.downloadKb = GetS16le(b, 142);
  r.elapsed = GetS16le(b, 146);
  r.screenLength = GetS16le(b, 148);
  return r;
}

void StoreChangedFields(UserRecord& r) {
  std::copy(r.flags.begin(), r.flags.end(), r.raw.begin() + 120);
  PutS16le(r.raw, 124, r.credit);
  PutS16le(r.raw, 132, r.security);
}

}  // namespace bbs
