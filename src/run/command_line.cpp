// Placeholder until the command line lands.
#include "run/command_line.h"
namespace run {
void SetDefaults(Run& run) { run.options = AccountOptions{}; }
void ReadCommandLine(Run&, const std::vector<std::string>&) {}
bool ParseFlagRef(std::string_view, FlagRef& ref) { ref.group = -1; return false; }
int BitMask(int bitNumber) { return bitNumber >= 1 && bitNumber <= 8 ? 1 << (bitNumber - 1) : bitNumber; }
std::optional<std::int32_t> ReadNumber(std::string_view) { return std::nullopt; }
void ShowUsage(Run& run) { EndRun(run, 6); }
void ReportFlagDuplication(Run& run) { EndRun(run, 12); }
}  // namespace run
