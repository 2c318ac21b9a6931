// Template expansion over arbitrary templates, user records of both generations and
// system names: the body
// stays within its buffer and always ends with the tear line.
#include <algorithm>
#include <string>
#include <string_view>

#include "bbs/bytes.h"
#include "bbs/user_record.h"
#include "fuzz_support.h"
#include "notices/templates.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::Input in({data, size});
  fuzzing::Bytes recordBytes = in.Take(bbs::kRa1UserRecordSize);
  std::uint8_t choice = in.Byte();
  // The top bit of the choice asks for an RA 2.x record, whose remaining bytes follow.
  const bbs::UserCodec& codec =
      bbs::UserCodecFor(choice & 0x80 ? bbs::RaGeneration::kRa2 : bbs::RaGeneration::kRa1);
  if (codec.RecordSize() > recordBytes.size()) {
    fuzzing::Bytes more = in.Take(codec.RecordSize() - recordBytes.size());
    recordBytes.insert(recordBytes.end(), more.begin(), more.end());
  }
  recordBytes.resize(codec.RecordSize(), 0);
  fuzzing::Bytes config = fuzzing::SampleConfig();
  fuzzing::Bytes names = in.Take(in.Byte());
  // The names' length bytes as stored, up to 255, with whatever follows them.
  std::copy_n(names.begin(), std::min<std::size_t>(names.size(), 116), config.begin() + 1258);
  std::copy_n(names.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(names.size(), 116)),
              names.size() - std::min<std::size_t>(names.size(), 116), config.begin() + 1374);
  fuzzing::Bytes templ = in.Rest();

  bbs::UserRecord record = codec.Decode(recordBytes);
  bbs::SystemConfig system = bbs::DecodeSystemConfig(config);
  auto kind = choice & 1 ? notices::Template::kReduced : notices::Template::kWarning;
  platform::DateTime clockTime{1990 + (choice >> 1), 1 + (choice % 12), 1 + (choice % 31),
                               choice % 24, choice % 60, choice % 60};
  notices::ExpandedNotice notice =
      notices::ExpandNotice(templ, notices::DefaultSubject(kind, (choice & 2) != 0), record, system,
                            [&] { return clockTime; });

  static constexpr std::string_view kTear = "\r\r--- Tolvane v1.1 \r";
  fuzzing::Require(notice.body.size() <= 8192, "body within 8192 bytes");
  fuzzing::Require(notice.body.size() >= kTear.size() &&
                       std::equal(kTear.begin(), kTear.end(), notice.body.end() - kTear.size()),
                   "body ends with the tear line");
  fuzzing::Require(notice.subject.size() <= 72, "subject fits its field");
  for (std::size_t offset : notice.unknownCodeOffsets)
    fuzzing::Require(offset < templ.size() && (templ[offset] == 6 || templ[offset] == 11),
                     "unknown codes point at a code byte");
  return 0;
}
