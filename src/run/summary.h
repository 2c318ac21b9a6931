// The one line a good night ends with when no terminal shows it (a cron mail, a log).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "accounting/options.h"
#include "accounting/run_totals.h"

namespace run {

// "9 records read, 6 debited, 2 warned, 1 de-rated, 3 notices posted, log PATH", or in
// MailShot mode "9 records read, 7 notices posted, 7 enabled flags cleared, log PATH".
std::string NightSummary(const accounting::RunTotals& totals, const accounting::AccountOptions& options,
                         std::int32_t noticesPosted, std::string_view logPath);

}  // namespace run
