// The account rules for one record, with their effects (notices, log lines, beeps, the
// status note) handed to a sink, so the same rules serve the night's run and a preview.
#pragma once

#include <cstdint>
#include <string_view>

#include "accounting/run_totals.h"
#include "bbs/user_record.h"
#include "accounting/options.h"

namespace accounting {

enum class NoticeKind { kWarning, kReduced };

// What the rules ask for besides changing the record and the totals.
class RuleEffects {
 public:
  virtual ~RuleEffects() = default;
  virtual void SetStatusText(std::string_view text) = 0;
  // The record as it stands at the moment of the notice.
  virtual void PostNotice(NoticeKind kind, const bbs::UserRecord& record) = 0;
  virtual void LogDerating(std::int32_t userNumber, std::string_view name) = 0;
  virtual void DeratingBeep() = 0;
};

// Whether the rules account for a record, or the first reason they do not, in this order:
// the first record (record number 1, the system operator's), the enabled flag not raised, the
// security above the cut-off.
enum class Accountability { kAccountable, kFirstRecord, kNotEnabled, kAboveCutoff };
Accountability AccountabilityOf(const bbs::UserRecord& record, std::int32_t recordNumber,
                                const AccountOptions& options);
// True when the record is accountable.
bool IsAccountable(const bbs::UserRecord& record, std::int32_t recordNumber,
                   const AccountOptions& options);

// True when the rules would act on the record: debit it, or count it in MailShot mode.
bool WouldActOn(const bbs::UserRecord& record, std::int32_t recordNumber,
                const AccountOptions& options);

// Applies the rules in place (fields and raw bytes) to the record of that number (1 is
// the first) and counts into totals; true when the record was acted on.
bool ApplyAccountRules(bbs::UserRecord& record, std::int32_t recordNumber, const AccountOptions& options,
                       RunTotals& totals, RuleEffects& effects);

}  // namespace accounting
