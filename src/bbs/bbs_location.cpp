// Placeholder until the BBS location lands.
#include "bbs/bbs_location.h"
namespace bbs {
void LoadSystemConfig(run::Run& run) { run::EndRun(run, 0); }
}  // namespace bbs
