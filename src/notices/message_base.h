// The Hudson message base: msginfo.bbs, msgtoidx.bbs, msgidx.bbs, msghdr.bbs, msgtxt.bbs.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "bbs/hudson_records.h"
#include "bbs/system_config.h"
#include "notices/base_check.h"
#include "platform/ending.h"
#include "platform/open_file.h"
#include "platform/platform.h"

namespace notices {

// Owns the five open files of the base for the night. They are opened shared: the BBS's
// nodes, its tosser and its readers go on writing between notices.
class MessageBase {
 public:
  // The base in msgBasePath; its notices carry the address in config.
  MessageBase(platform::Files& fs, platform::Clock& clock, platform::Controls& controls, platform::Environment& env,
              const bbs::SystemConfig& config);
  ~MessageBase();
  MessageBase(const MessageBase&) = delete;
  MessageBase& operator=(const MessageBase&) = delete;

  // Opens the five files in order: the report for 9 when one cannot be opened (those
  // opened stay open for the report's closing), 13 when msginfo.bbs is too short for its
  // record. Only the sizes are looked at: nothing is read or written.
  platform::Stop Open();
  // Appends one private local message at the end of the base, under the lock the other
  // writers take (bytes 406 and 407 of msginfo.bbs), waited for at most 30 seconds (the
  // report for 14). Under it the base is measured and checked afresh: the unfinished end
  // that an append cut short or a power cut left is cut off and msginfo.bbs recounted
  // where it counts more than stays (one line on standard error); damage is the report
  // for 13. An append that fails for lack of space is taken back out before its error.
  // Signals are held from the taking of the lock until the append is written.
  platform::Stop Append(std::span<const std::uint8_t> text, std::string_view whoTo,
                        std::string_view whoFrom, std::string_view subject, std::uint8_t board);
  // Syncs and closes the five files (msgtxt, msghdr, msgtoidx, msgidx, msginfo).
  platform::Stop Close();
  // Closes the files that are open, in the order they were opened, without a sync.
  platform::Stop CloseOpened();

 private:
  std::string DosName(BaseFile which) const;
  std::string DosName(std::string_view fileName) const;
  platform::Stop Measure(BaseSizes& sizes);
  platform::Stop WriteAt(BaseFile which, std::int64_t offset, std::span<const std::uint8_t> bytes);
  platform::Stop Lock();
  // Under the lock: the base read afresh and made whole; sizes and info as it now stands.
  platform::Stop Examine(BaseSizes& sizes, std::array<std::uint8_t, bbs::kBaseInfoSize>& info);
  platform::Stop AppendLocked(std::span<const std::uint8_t> text, std::string_view whoTo,
                              std::string_view whoFrom, std::string_view subject, std::uint8_t board);
  void RollBack(const BaseSizes& sizes, std::span<const std::uint8_t> info);

  platform::Files& fs_;
  platform::Clock& clock_;
  platform::Controls& controls_;
  platform::Environment& env_;
  const bbs::SystemConfig& config_;
  std::array<platform::OpenFile, kBaseFileCount> files_;
};

}  // namespace notices
