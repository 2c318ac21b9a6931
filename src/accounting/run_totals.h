// The counters and sums of the user pass. Held in 32 bits so that files of more than
// 32,767 records count right.
#pragma once

#include <cstdint>

namespace accounting {

struct RunTotals {
  std::int32_t usersRead = 0;  // reads made, the final empty one included
  std::int32_t adjusted = 0;
  std::int32_t pendingRenewals = 0;
  std::int32_t lowered = 0;
  std::int32_t totalDownloadKb = 0;
  std::int32_t totalUploadKb = 0;
  std::int32_t totalDownloads = 0;
  std::int32_t totalUploads = 0;
};

}  // namespace accounting
