// The notice templates and the posting of notices built from them.
#pragma once

#include "accounting/account_rules.h"
#include "bbs/user_record.h"
#include "run/run.h"

namespace notices {

// Checks the board in MESSAGES.RA (10, 8), opens the message base (9) and loads the
// templates (11); a missing template switches notices off (boardNo 0).
void PrepareNotices(run::Run& run);
// Expands the kind's template for the record and appends it to the board.
void PostNotice(run::Run& run, accounting::NoticeKind kind, const bbs::UserRecord& record);

}  // namespace notices
