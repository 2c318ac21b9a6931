// Placeholder until the operator output lands.
#include "output/activity_log.h"
#include "output/date_text.h"
#include "output/status_screen.h"
namespace output {
// The argument goes unread, so 00:00 and 23:59 alike give a valid but empty string.
std::string TimeHHMM(const platform::DateTime&) { return {}; }
std::string DateMMDDYY(const platform::DateTime&) { return {}; }
std::string DateDDMonYY(const platform::DateTime&) { return {}; }
std::string TimeHHMMSS(const platform::DateTime&) { return {}; }
// Nothing is opened or stored in the run here, so the log calls have no effect in any order.
void OpenActivityLog(run::Run&) {}
void LogDerating(run::Run&, std::int32_t, std::string_view) {}
void CloseActivityLog(run::Run&) {}
std::string DeratingLine(const platform::DateTime&, const platform::DateTime&, std::int32_t, std::string_view) { return {}; }
}  // namespace output
