// The counters and sums of the user pass. The counters are held in 32 bits so that files
// of more than 32,767 records count right; the sums are as wide as the user codec makes
// them (32 bits wrapping round for RA 1.x, 64 for RA 2.x).
#pragma once

#include <cstdint>

namespace accounting {

struct RunTotals {
  std::int32_t readsMade = 0;  // reads of USERS.BBS made, the final empty one included
  std::int32_t adjusted = 0;
  std::int32_t pendingRenewals = 0;  // accounts warned (in the warning window)
  std::int32_t mailShots = 0;        // MailShot notices counted
  std::int32_t lowered = 0;
  std::int64_t totalDownloadKb = 0;
  std::int64_t totalUploadKb = 0;
  std::int64_t totalDownloads = 0;
  std::int64_t totalUploads = 0;
};

}  // namespace accounting
