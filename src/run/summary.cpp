#include "run/summary.h"

#include <algorithm>

namespace run {

std::string NightSummary(const accounting::RunTotals& totals, const accounting::AccountOptions& options,
                         std::int32_t noticesPosted, std::string_view logPath) {
  auto count = [](std::int64_t n, std::string_view what) { return std::to_string(n) + " " + std::string(what); };
  // The pass counts the read that finds the end of the file too.
  std::string line = count(std::max(0, totals.readsMade - 1), "records read, ");
  if (options.mailShot) {
    // Flags are cleared only where a notice goes out.
    std::int32_t cleared = options.boardNo != 0 ? totals.mailShots : 0;
    line += count(noticesPosted, "notices posted, ") + count(cleared, "enabled flags cleared, ");
  } else {
    line += count(totals.adjusted, "debited, ") + count(totals.pendingRenewals, "warned, ") +
            count(totals.lowered, "de-rated, ") + count(noticesPosted, "notices posted, ");
  }
  return line + "log " + std::string(logPath);
}

}  // namespace run
