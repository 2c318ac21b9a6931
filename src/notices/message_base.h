// The Hudson message base: msginfo.bbs, msgtoidx.bbs, msgidx.bbs, msghdr.bbs, msgtxt.bbs.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "run/run.h"

namespace notices {

// Opens the five files in order; the report for 9 when one cannot be opened. A base
// that cannot be appended to safely ends the run before anything is written.
void OpenMessageBase(run::Run& run);
// Appends one private local message at the end of the base.
void AppendMessage(run::Run& run, std::span<const std::uint8_t> text, std::string_view whoTo,
                   std::string_view whoFrom, std::string_view subject, std::uint8_t board);
// Closes the five files (msgtxt, msghdr, msginfo, msgidx, msgtoidx).
void CloseMessageBase(run::Run& run);

}  // namespace notices
