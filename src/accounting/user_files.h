// The user files of the night: USERS.BBS as read, USERS.$$$ as written, and the swap
// that keeps the old file as USERS.OLD.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "bbs/user_record.h"
#include "platform/ending.h"
#include "platform/platform.h"

namespace accounting {

class UserFiles {
 public:
  // The files in msgBasePath, whose records the codec reads and writes.
  UserFiles(platform::Platform& platform, std::string msgBasePath, const bbs::UserCodec& codec);
  ~UserFiles();
  UserFiles(const UserFiles&) = delete;
  UserFiles& operator=(const UserFiles&) = delete;

  // msgBasePath + the file name ("USERS.BBS", "USERS.$$$", "USERS.OLD").
  std::string Name(std::string_view fileName) const { return msgBasePath_ + std::string(fileName); }

  const bbs::UserCodec& Codec() const { return codec_; }

  // Opens USERS.BBS; the report for 3, or for 15 when its size does not fit the records
  // of the codec's generation (the file is then closed by the report's closing).
  platform::Stop Open();
  // Needs 2 x size of USERS.BBS + 16384 free bytes where the BBS lives; the report for 4.
  platform::Stop CheckDiskSpace(std::string_view bbsDirectory);
  // Creates USERS.$$$ empty.
  platform::Stop CreateNew();
  // Reads on from USERS.BBS: the count read, 0 at the end; an ending on failure.
  platform::Result<std::size_t> Read(std::span<std::uint8_t> into);
  // Writes the bytes to USERS.$$$, all of them or an ending.
  platform::Stop Write(std::span<const std::uint8_t> bytes);

  // Closes USERS.BBS (the closing of a report).
  platform::Stop CloseCurrent();
  // Closes both files and deletes USERS.$$$ (the abort).
  platform::Stop Discard();
  // Closes USERS.BBS, then syncs and closes USERS.$$$, ready for Replace.
  platform::Stop CloseBoth();
  // Keeps USERS.BBS as USERS.OLD and puts USERS.$$$ in its place; the directory entry
  // is then made durable.
  platform::Stop Replace();

 private:
  platform::Ending Failed() const { return platform::Ending::Failure(platform_.LastError()); }
  platform::Stop Close(platform::File& file);

  platform::Platform& platform_;
  std::string msgBasePath_;
  const bbs::UserCodec& codec_;
  platform::File current_ = platform::kNoFile;
  platform::File fresh_ = platform::kNoFile;
};

}  // namespace accounting
