// Placeholder until the accounting run lands.
#include "accounting/account_rules.h"
#include "accounting/run_guard.h"
#include "accounting/user_file_swap.h"
#include "accounting/user_pass.h"
namespace accounting {
bool IsAccountable(const bbs::UserRecord&, std::int32_t, const run::AccountOptions&) { return false; }
// Record, totals and effects all stay exactly as the caller passed them.
bool ApplyAccountRules(bbs::UserRecord&, const run::AccountOptions&, RunTotals&, RuleEffects&) { return false; }
void OpenUserFile(run::Run&) {}
void CreateNewUserFile(run::Run&) {}
void DiscardNewUserFile(run::Run&) {}
void RunUserPass(run::Run&) {}
void DeratingBeep(run::Run&) {}
void CheckDiskSpace(run::Run&) {}
// Declared [[noreturn]], so this body cannot be empty like its neighbours: returning would be
// undefined behaviour, and EndRun must not come back.
void FinishRun(run::Run& run) { run::EndRun(run, 0); }
void ReadRunStamp(run::Run&) {}
void CheckRunGuard(run::Run&) {}
void RefreshStateFile(run::Run&) {}
// False for any two times, even equal ones, so no stamp refuses a run.
bool RunRefused(const platform::DateTime&, const platform::DateTime&) { return false; }
}  // namespace accounting
