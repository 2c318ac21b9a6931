/*
 * Decides from file sizes and a few records whether the message base is whole, ends in an
 * unfinished append or is damaged. CheckBase takes the highest message number in msginfo.bbs as
 * its measure, settles the count n of valid headers, holds both indexes to n or n + 1 entries and
 * then works out the length each file should be cut to. It changes no file itself; the caller gets
 * the lengths and the text. SizesProblem is a looser test that reads no record.
 */
#include "notices/base_check.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "bbs/hudson_records.h"

namespace notices {
namespace {

using bbs::kBaseInfoSize;
using bbs::kDeletedMsgNum;
using bbs::kMsgHeaderSize;
using bbs::kMsgIndexEntrySize;
using bbs::kMsgToIndexEntrySize;
using bbs::kTextBlockSize;

// The fault of a msginfo.bbs too short for its record.
std::string ShortInfoProblem(std::int64_t size) {
  return "msginfo.bbs is " + std::to_string(size) + " bytes, shorter than its " +
         std::to_string(kBaseInfoSize) + "-byte record.";
}

// Record sizes are made signed so that they mix with the signed file sizes without turning a
// negative value into a huge unsigned one.
constexpr std::int64_t Unit(std::size_t size) { return static_cast<std::int64_t>(size); }

std::string Num(std::int64_t value) { return std::to_string(value); }

std::string Bytes(std::int64_t count) { return Num(count) + (count == 1 ? " byte" : " bytes"); }

// Wording shared with the check the base has always had at open.
std::string CountProblem(std::int64_t headers, BaseFile file, std::int64_t entries) {
  return "msghdr.bbs holds " + Num(headers) + " headers but " + std::string(kBaseFileNames[file]) +
         " " + Num(entries) + " entries.";
}

BaseCheck Damaged(const BaseSizes& sizes, std::string problem) {
  return BaseCheck{BaseVerdict::kDamaged, sizes, std::move(problem)};
}

// A failed read proves nothing about the base, so it has a verdict of its own, apart from damage,
// and carries no text.
BaseCheck Unreadable(const BaseSizes& sizes) { return BaseCheck{BaseVerdict::kUnreadable, sizes, {}}; }

// What the cut takes from one file: a whole record (described) and the bytes after it.
std::optional<std::string> Removed(BaseFile file, std::optional<std::string> record,
                                   std::int64_t partial, std::string_view partialOf) {
  // A file that loses nothing yields no phrase and stays out of the report.
  if (!record && partial == 0) return std::nullopt;
  std::string what;
  if (record) what = *record;
  // A whole record with 40 stray bytes after it reads "the header of message 12 and 40 bytes of
  // another"; stray bytes alone read "40 bytes of a header".
  if (record && partial > 0) what += " and " + Bytes(partial) + " of another";
  if (!record) what = Bytes(partial) + " of " + std::string(partialOf);
  return what + " from " + std::string(kBaseFileNames[file]);
}

// A deleted entry holds kDeletedMsgNum in place of its message's number, so the report cannot name
// the message.
std::string EntryOf(std::uint16_t number) {
  return number == kDeletedMsgNum ? "a deleted entry" : "the entry of message " + Num(number);
}

}  // namespace

BaseCheck CheckBase(const BaseSizes& sizes, std::span<const std::uint8_t> info,
                    const BaseReader& read) {
  // The smaller of the file's size and the bytes actually handed in, so DecodeBaseInfo is not
  // reached with less than a full record.
  std::int64_t infoSize = std::min<std::int64_t>(sizes[kMsgInfo], Unit(info.size()));
  if (infoSize < Unit(kBaseInfoSize))
    return Damaged(sizes, ShortInfoProblem(infoSize));
  const std::uint16_t highMsg = bbs::DecodeBaseInfo(info).highMsg;

  // n: the headers counted by msginfo.bbs. Appends go at the end, so only the last
  // header can be an uncounted one; the one before it is read to tell two apart.
  const std::int64_t headers = sizes[kMsgHdr] / Unit(kMsgHeaderSize);
  std::int64_t n = headers;
  std::optional<std::uint16_t> tornHeader;
  auto headerNumber = [&](std::int64_t record) -> std::optional<std::uint16_t> {
    std::array<std::uint8_t, kMsgHeaderSize> bytes{};
    if (!read(kMsgHdr, record * Unit(kMsgHeaderSize), bytes)) return std::nullopt;
    return bbs::DecodeMsgHeader(bytes).msgNum;
  };
  if (headers > 0) {
    std::optional<std::uint16_t> last = headerNumber(headers - 1);
    if (!last) return Unreadable(sizes);
    // With 10 headers, the last numbered 101, and 100 the highest in msginfo.bbs, the last header
    // is uncounted and n becomes 9.
    if (*last > highMsg) {
      tornHeader = *last;
      n = headers - 1;
      if (n > 0) {
        std::optional<std::uint16_t> before = headerNumber(n - 1);
        if (!before) return Unreadable(sizes);
        // One append adds one header, so two above the highest number are no torn tail, and
        // nothing is offered for cutting.
        if (*before > highMsg)
          return Damaged(sizes, "msghdr.bbs ends in more than one header numbered above message " +
                                    Num(highMsg) + ", the highest in msginfo.bbs.");
      }
    }
  }

  const std::int64_t entries = sizes[kMsgIdx] / Unit(kMsgIndexEntrySize);
  // If n is 9, the index may hold 9 or 10 entries; 8 or 11 is damage. The problem text gives all
  // the headers found, not n.
  if (entries < n || entries > n + 1) return Damaged(sizes, CountProblem(headers, kMsgIdx, entries));
  std::optional<std::uint16_t> tornEntry;
  if (entries == n + 1) {
    std::array<std::uint8_t, kMsgIndexEntrySize> bytes{};
    if (!read(kMsgIdx, n * Unit(kMsgIndexEntrySize), bytes)) return Unreadable(sizes);
    tornEntry = bbs::DecodeMsgIndexEntry(bytes).msgNum;
    // The extra entry must be above the highest number as well. One at or below it may belong to a
    // counted message, and cutting it would lose that message's entry.
    if (*tornEntry <= highMsg)
      return Damaged(sizes, "msgidx.bbs holds " + Num(entries) + " entries for " + Num(n) +
                                " messages, the last numbered " + Num(*tornEntry) +
                                ", not above message " + Num(highMsg) +
                                ", the highest in msginfo.bbs.");
  }

  const std::int64_t names = sizes[kMsgToIdx] / Unit(kMsgToIndexEntrySize);
  // An extra entry here is judged by the count alone and is not read, which is why the report
  // calls it just "an entry".
  if (names < n || names > n + 1) return Damaged(sizes, CountProblem(headers, kMsgToIdx, names));

  BaseCheck check{BaseVerdict::kWhole, sizes, {}};
  check.cutTo[kMsgHdr] = n * Unit(kMsgHeaderSize);
  check.cutTo[kMsgIdx] = n * Unit(kMsgIndexEntrySize);
  check.cutTo[kMsgToIdx] = n * Unit(kMsgToIndexEntrySize);
  // Text is only rounded down to whole blocks. Whole blocks written by an unfinished append stay,
  // as no count here is held against them.
  check.cutTo[kMsgTxt] = sizes[kMsgTxt] / Unit(kTextBlockSize) * Unit(kTextBlockSize);
  // Equal lengths mean no extra record and no partial one in any file. The entry for msginfo.bbs
  // is not changed above, so that file is never cut.
  if (check.cutTo == sizes) return check;

  // Described in the order the append writes them.
  auto partial = [&](BaseFile file, std::size_t unit) { return sizes[file] % Unit(unit); };
  std::vector<std::string> parts;
  for (std::optional<std::string> part :
       {Removed(kMsgTxt, std::nullopt, partial(kMsgTxt, kTextBlockSize), "a text block"),
        Removed(kMsgHdr,
                tornHeader ? std::optional<std::string>("the header of message " + Num(*tornHeader))
                           : std::nullopt,
                partial(kMsgHdr, kMsgHeaderSize), "a header"),
        Removed(kMsgToIdx, names > n ? std::optional<std::string>("an entry") : std::nullopt,
                partial(kMsgToIdx, kMsgToIndexEntrySize), "an entry"),
        Removed(kMsgIdx, tornEntry ? std::optional<std::string>(EntryOf(*tornEntry)) : std::nullopt,
                partial(kMsgIdx, kMsgIndexEntrySize), "an entry")})
    if (part) parts.push_back(*part);
  check.verdict = BaseVerdict::kTornTail;
  check.text = "Removed the unfinished end of an append from the message base: ";
  for (std::size_t i = 0; i < parts.size(); ++i) check.text += (i > 0 ? ", " : "") + parts[i];
  check.text += ".";
  return check;
}

// Whatever CheckBase finds whole or torn passes here too, but not the other way round: without
// message numbers, either value of n has to be allowed.
std::optional<std::string> SizesProblem(const BaseSizes& sizes) {
  if (sizes[kMsgInfo] < Unit(kBaseInfoSize))
    return ShortInfoProblem(sizes[kMsgInfo]);
  // n, the headers counted, is all of them or one fewer when the last is uncounted; each
  // index may then hold one entry more. Partial records are a tail to cut, not damage.
  const std::int64_t headers = sizes[kMsgHdr] / Unit(kMsgHeaderSize);
  const std::int64_t entries = sizes[kMsgIdx] / Unit(kMsgIndexEntrySize);
  const std::int64_t names = sizes[kMsgToIdx] / Unit(kMsgToIndexEntrySize);
  auto fits = [&](std::int64_t n) {
    // Both indexes must fit the same n. With 10 headers, 9 entries and 11 names, n = 10 fails on
    // the entries and n = 9 on the names. The test for n >= 0 rules out -1 when there are no
    // headers.
    return n >= 0 && entries >= n && entries <= n + 1 && names >= n && names <= n + 1;
  };
  if (fits(headers) || fits(headers - 1)) return std::nullopt;
  // Names msgidx.bbs only when its count is out of range for both values of n. Otherwise the other
  // index is named, as in the case of 9 entries and 11 names.
  if (entries < headers - 1 || entries > headers + 1) return CountProblem(headers, kMsgIdx, entries);
  return CountProblem(headers, kMsgToIdx, names);
}

}  // namespace notices
