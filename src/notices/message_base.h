// The Hudson message base: msginfo.bbs, msgtoidx.bbs, msgidx.bbs, msghdr.bbs, msgtxt.bbs.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "bbs/system_config.h"
#include "platform/ending.h"
#include "platform/platform.h"

namespace notices {

// The five files of the base, in the order they are opened.
enum BaseFile { kMsgInfo, kMsgToIdx, kMsgIdx, kMsgHdr, kMsgTxt, kBaseFileCount };

// Owns the five open files of the base for the night.
class MessageBase {
 public:
  // The base in msgBasePath; its notices carry the address in config.
  MessageBase(platform::Platform& platform, const bbs::SystemConfig& config);
  ~MessageBase();
  MessageBase(const MessageBase&) = delete;
  MessageBase& operator=(const MessageBase&) = delete;

  // Opens the five files in order: the report for 9 when one cannot be opened (those
  // opened stay open for the report's closing), 13 when the base cannot be appended to
  // safely. Nothing is written.
  platform::Stop Open();
  // Appends one private local message at the end of the base.
  platform::Stop Append(std::span<const std::uint8_t> text, std::string_view whoTo,
                        std::string_view whoFrom, std::string_view subject, std::uint8_t board);
  // Syncs and closes the five files (msgtxt, msghdr, msginfo, msgidx, msgtoidx).
  platform::Stop Close();
  // Closes the files that are open, in the order they were opened, without a sync.
  platform::Stop CloseOpened();

 private:
  using Sizes = std::array<std::int64_t, kBaseFileCount>;
  std::string DosName(BaseFile which) const;
  platform::Ending Failed() const;
  platform::Stop Measure(Sizes& sizes);
  platform::Stop WriteAt(BaseFile which, std::int64_t offset, std::span<const std::uint8_t> bytes);
  platform::Stop ReadAt(BaseFile which, std::int64_t offset, std::span<std::uint8_t> bytes);

  platform::Platform& platform_;
  const bbs::SystemConfig& config_;
  std::array<platform::File, kBaseFileCount> files_{platform::kNoFile, platform::kNoFile,
                                                    platform::kNoFile, platform::kNoFile,
                                                    platform::kNoFile};
};

}  // namespace notices
