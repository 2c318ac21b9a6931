// The notice templates and the posting of notices built from them.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "accounting/account_rules.h"
#include "bbs/system_config.h"
#include "bbs/user_record.h"
#include "platform/platform.h"
#include "run/run.h"

namespace notices {

// One notice as the template expands for a record.
struct ExpandedNotice {
  std::vector<std::uint8_t> body;             // closing tear line included, at most 8192 bytes
  std::string subject;                        // the kind's default unless ^K S set one
  std::vector<std::size_t> unknownCodeOffsets;  // offsets of code bytes the tables do not list
};

// The default subject of a notice kind in the given mode.
std::string_view DefaultSubject(accounting::NoticeKind kind, bool mailShot);

// Expands a template for the record; `clock` is read afresh for each time or date code.
ExpandedNotice ExpandNotice(std::span<const std::uint8_t> templateBytes,
                            std::string_view defaultSubject, const bbs::UserRecord& record,
                            const bbs::SystemConfig& config,
                            const std::function<platform::DateTime()>& clock);

// Checks the board in MESSAGES.RA (10, 8), opens the message base (9) and loads the
// templates (11); a missing template switches notices off (boardNo 0).
void PrepareNotices(run::Run& run);
// Expands the kind's template for the record and appends it to the board.
void PostNotice(run::Run& run, accounting::NoticeKind kind, const bbs::UserRecord& record);

}  // namespace notices
