// The check of a Hudson base before an append: whole, a torn tail left by an append cut
// short (to cut off), or damage. Its cost does not grow with the base: it looks at the
// five sizes, msginfo.bbs and at most two headers and one index entry at the end.
//
// Let n be the number of headers numbered at most highMsg. The base is whole when
// msghdr.bbs, msgidx.bbs and msgtoidx.bbs each hold n whole records and msgtxt.bbs whole
// blocks. An append writes text, header, to-index, index and then msginfo.bbs, so one
// cut short leaves at most one more record in each of the three files (a header or
// index entry numbered above highMsg) and a partial record or block at the end of any
// of the four: that is a torn tail. Whole text blocks are never cut (unused blocks
// after the last message are normal). Anything else is damage.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <optional>
#include <string>
#include <string_view>

namespace notices {

// The five files of the base, in the order they are opened.
enum BaseFile { kMsgInfo, kMsgToIdx, kMsgIdx, kMsgHdr, kMsgTxt, kBaseFileCount };

// Their names as they stand in the base directory.
inline constexpr std::array<std::string_view, kBaseFileCount> kBaseFileNames{
    "msginfo.bbs", "msgtoidx.bbs", "msgidx.bbs", "msghdr.bbs", "msgtxt.bbs"};

// Byte sizes of the five files, indexed by BaseFile.
using BaseSizes = std::array<std::int64_t, kBaseFileCount>;

// Reads exactly into.size() bytes of the file at the offset; false when it cannot.
using BaseReader =
    std::function<bool(BaseFile file, std::int64_t offset, std::span<std::uint8_t> into)>;

enum class BaseVerdict {
  kWhole,       // append as it stands
  kTornTail,    // cut each file to cutTo, say text on standard error, then append
  kDamaged,     // refuse (13) with text as the problem
  kUnreadable,  // the reader failed; its platform error says why
};

struct BaseCheck {
  BaseVerdict verdict = BaseVerdict::kWhole;
  BaseSizes cutTo{};  // each file's size once the tail is cut (its size now where nothing goes)
  std::string text;   // torn tail: one line saying what goes; damage: the problem
};

// Checks the base from its sizes, the bytes read from msginfo.bbs (fewer than its record
// is damage) and the few records it asks the reader for. Changes nothing.
BaseCheck CheckBase(const BaseSizes& sizes, std::span<const std::uint8_t> info,
                    const BaseReader& read);

// What the sizes alone show to be damage (a short msginfo.bbs, counts that no torn tail
// explains), or nothing: the look at a base that reads none of it.
std::optional<std::string> SizesProblem(const BaseSizes& sizes);

}  // namespace notices
