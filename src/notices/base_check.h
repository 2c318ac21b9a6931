// The check of a Hudson base before an append: whole, an unfinished end to repair, or
// damage. On a whole base its cost does not grow with the base: it looks at the five
// sizes, msginfo.bbs and the last records (two headers, an entry of each index, a text
// block); only a repair may read every header, to count them.
//
// Every writer appends text, header, to-index, index and then msginfo.bbs, and the disk
// may keep any part of the writes not yet synced, in any order between files: a file can
// end in part of a record, in records the others lack, or in zeros where its size grew
// and its data never arrived, and msginfo.bbs can count messages behind or ahead of the
// rest. The base kept is the longest run of messages from the start that all three
// record files hold (real records: a message number, an entry not zero), whose text
// blocks msgtxt.bbs holds (the last of them not zero) and, for a live message, that
// msginfo.bbs counts (numbered at most highMsg). Everything after it is cut; whole text
// blocks stay (unused blocks after the last message are normal). A deleted message held
// whole is never cut, whatever its number. When msginfo.bbs counts messages that are
// not kept, its counts are made those of the headers that stay, highMsg excepted: it is
// never lowered, so that a number once given is not given again.
//
// Damage is what no interrupted writer leaves: a short msginfo.bbs, a last message whose
// index entry names another message or board, or whose text blocks overlap the ones of
// the message before it. Nothing is cut then.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
  kTornTail,    // cut each file to cutTo, write info when it is not empty, say text on
                // standard error, then append
  kDamaged,     // refuse (13) with text as the problem
  kUnreadable,  // the reader failed; its platform error says why
};

struct BaseCheck {
  BaseVerdict verdict = BaseVerdict::kWhole;
  BaseSizes cutTo{};  // each file's size once the tail is cut (its size now where nothing goes)
  std::vector<std::uint8_t> info;  // the record to write to msginfo.bbs, recounted; empty: unchanged
  std::string text;   // torn tail: one line saying what goes; damage: the problem
};

// Checks the base from its sizes, the bytes read from msginfo.bbs (fewer than its record
// is damage) and the few records it asks the reader for. Changes nothing.
BaseCheck CheckBase(const BaseSizes& sizes, std::span<const std::uint8_t> info,
                    const BaseReader& read);

// What the sizes alone show to be damage (a short msginfo.bbs), or nothing: the look at
// a base that reads none of it.
std::optional<std::string> SizesProblem(const BaseSizes& sizes);

}  // namespace notices
