// Placeholder until the status screen lands.
#include "output/status_screen.h"
namespace output {
void DrawStatusScreen(run::Run&) {}
void ShowRunningTotals(run::Run&) {}
void ShowLastUser(run::Run&) {}
std::string FlagsText(const bbs::UserRecord&) { return {}; }
std::string RatioText(std::int32_t, std::int32_t) { return {}; }
}  // namespace output
