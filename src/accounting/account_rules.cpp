/*
 * Carries one user record through a night's rules: WouldActOn gates it, then it is either counted
 * for the MailShot or debited a day, which may bring a warning or a lowered level. Effects go out
 * through RuleEffects while the record is part-way changed, so the order of the steps decides what
 * the sink sees.
 */
#include "accounting/account_rules.h"

namespace accounting {

namespace {

constexpr std::string_view kMailShotPosted = "Msg Posted - Re: MailShot";
constexpr std::string_view kWarningPosted = "Msg Posted - Re: Warning Message";
constexpr std::string_view kReducedPosted = "Msg Posted - Re: Reduced Access";

bool IsRaised(const bbs::UserRecord& record, const FlagRef& flag) { return flag.IsRaisedIn(record.flags); }
void Raise(bbs::UserRecord& record, const FlagRef& flag) { flag.RaiseIn(record.flags); }
void Lower(bbs::UserRecord& record, const FlagRef& flag) { flag.LowerIn(record.flags); }

// The notice quotes the record as it stands, raw bytes included.
void Post(bbs::UserRecord& record, NoticeKind kind, RuleEffects& effects) {
  // Without this the sink would get the new fields beside the old raw bytes.
  bbs::StoreChangedFields(record);
  effects.PostNotice(kind, record);
}

void ApplyMailShot(bbs::UserRecord& record, const AccountOptions& options,
                   RunTotals& totals, RuleEffects& effects) {
  if (options.boardNo != 0) {
    // With the enabled flag down, the next run passes the user over, so the mailing is not
    // repeated until the flag is raised again.
    Lower(record, options.enabledFlag);
    Post(record, NoticeKind::kWarning, effects);
    effects.SetStatusText(kMailShotPosted);
  }
  ++totals.mailShots;
}

void Derate(bbs::UserRecord& record, std::int32_t recordNumber, const AccountOptions& options, RunTotals& totals,
            RuleEffects& effects) {
  Raise(record, options.lowerFlag);
  // The level is stored as its 16 bits, whatever it was before; storing the record
  // reads them back as its generation reads a level.
  record.security = options.reducedLevel;
  Lower(record, options.warningFlag);
  effects.LogDerating(recordNumber - 1, record.name);
  ++totals.lowered;
  // Without a board only the notice and its status text are skipped; the level, flags, log line
  // and beep stay the same.
  if (options.boardNo != 0) {
    effects.SetStatusText(kReducedPosted);
    Post(record, NoticeKind::kReduced, effects);
  }
  effects.DeratingBeep();
}

void ApplyAccount(bbs::UserRecord& record, std::int32_t recordNumber, const AccountOptions& options,
                  RunTotals& totals, RuleEffects& effects) {
  // The gate lets through only credit above 0, so this never goes negative. The tests below see
  // the new value: with warnDays 21, 23 becomes 22 and brings no warning, 22 becomes 21 and warns,
  // 1 becomes 0 and goes on to Derate.
  --record.credit;
  ++totals.adjusted;
  Lower(record, options.lowerFlag);
  if (record.credit >= 1 && record.credit <= options.warnDays) {
    if (options.boardNo != 0 && !IsRaised(record, options.warningFlag)) {
      effects.SetStatusText(kWarningPosted);
      Post(record, NoticeKind::kWarning, effects);
    }
    // Raised after the notice, and even without a board, so later nights of the same low spell
    // count the renewal but post nothing more.
    Raise(record, options.warningFlag);
    ++totals.pendingRenewals;
  } else {
    Lower(record, options.warningFlag);
    Lower(record, options.lowerFlag);
  }
  if (record.credit == 0) Derate(record, recordNumber, options, totals, effects);
}

}  // namespace

Accountability AccountabilityOf(const bbs::UserRecord& record, std::int32_t recordNumber,
                                const AccountOptions& options) {
  if (recordNumber <= 1) return Accountability::kFirstRecord;
  if (!IsRaised(record, options.enabledFlag)) return Accountability::kNotEnabled;
  // A level equal to the cut-off is still accountable.
  if (record.security > options.cutoffLevel) return Accountability::kAboveCutoff;
  return Accountability::kAccountable;
}

bool IsAccountable(const bbs::UserRecord& record, std::int32_t recordNumber,
                   const AccountOptions& options) {
  return AccountabilityOf(record, recordNumber, options) == Accountability::kAccountable;
}

bool WouldActOn(const bbs::UserRecord& record, std::int32_t recordNumber,
                const AccountOptions& options) {
  return IsAccountable(record, recordNumber, options) && (options.mailShot || record.credit > 0);
}

bool ApplyAccountRules(bbs::UserRecord& record, std::int32_t recordNumber, const AccountOptions& options,
                       RunTotals& totals, RuleEffects& effects) {
  if (!WouldActOn(record, recordNumber, options)) return false;
  if (options.mailShot) {
    ApplyMailShot(record, options, totals, effects);
  } else {
    ApplyAccount(record, recordNumber, options, totals, effects);
  }
  // Stores what changed after the last notice, such as the raised warning flag, and all the
  // changes when no notice was posted.
  bbs::StoreChangedFields(record);
  return true;
}

}  // namespace accounting
