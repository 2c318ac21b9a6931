#include "accounting/user_files.h"

#include <cerrno>
#include <optional>

#include "platform/host_text.h"

namespace accounting {

namespace {

platform::Ending Misfit(const bbs::UserFileMisfit& misfit, const std::string& hostPath) {
  const std::string generation(bbs::GenerationName(misfit.generation));
  return platform::Ending::Report(
      15,
      {{" Error; USERS.BBS does not fit this RA version!"},
       {" CONFIG.RA shows an " + generation + " system, but USERS.BBS",
        " is " + std::to_string(misfit.size) + " bytes, which are not whole " + generation + " user",
        " records.  Tolvane has changed nothing in it."},
       {" Make sure CONFIG.RA and USERS.BBS belong to the",
        " same RA installation and re-run."}},
      "Tolvane: " + hostPath + ": " + misfit.reason);
}

}  // namespace

UserFiles::UserFiles(platform::Platform& platform, std::string msgBasePath, const bbs::UserCodec& codec)
    : platform_(platform), msgBasePath_(std::move(msgBasePath)), codec_(codec) {}

UserFiles::~UserFiles() {
  if (current_ != platform::kNoFile) platform_.Close(current_);
  if (fresh_ != platform::kNoFile) platform_.Close(fresh_);
}

platform::Stop UserFiles::Close(platform::File& file) {
  platform::File closing = file;
  file = platform::kNoFile;
  if (!platform_.Close(closing)) return Failed();
  return std::nullopt;
}

platform::Stop UserFiles::Open() {
  current_ = platform_.Open(Name("USERS.BBS"));
  if (current_ != platform::kNoFile) {
    // Records of another generation would be changed in the middle of other fields.
    std::int64_t size = platform_.Size(current_);
    if (size < 0) return Failed();
    if (std::optional<bbs::UserFileMisfit> misfit = codec_.CheckFileFit(static_cast<std::uint64_t>(size)))
      return Misfit(*misfit, platform_.HostPath(Name("USERS.BBS")));
    return std::nullopt;
  }
  platform::Ending ending = platform::Ending::Report(3, {{" Error; USERS.BBS missing!"},
                                                         {" Check Message Base path in CONFIG.RA",
                                                          " is correct, using RACONFIG, or make",
                                                          " sure you have a USERS.BBS"}});
  ending.errorLine = "Tolvane: " + platform::NotOpenedText(platform_, Name("USERS.BBS"));
  return ending;
}

platform::Stop UserFiles::CheckDiskSpace(std::string_view bbsDirectory) {
  std::int64_t size = platform_.Size(current_);
  if (size < 0) return Failed();
  std::int64_t required = 2 * size + 16384;
  std::int64_t available = platform_.FreeSpace(bbsDirectory);
  if (required <= available) return std::nullopt;
  return platform::Ending::Report(
      4, {{" Error; Not enough Disk Space!"},
          {" Tolvane requires at least " + std::to_string(required) + " bytes",
           " of disk space to work satisfactorily for this",
           " size of USERS.BBS!  Only " + std::to_string(available) + " bytes free."}});
}

platform::Stop UserFiles::CreateNew() {
  fresh_ = platform_.Create(Name("USERS.$$$"));
  if (fresh_ == platform::kNoFile) return Failed();
  return std::nullopt;
}

platform::Result<std::size_t> UserFiles::Read(std::span<std::uint8_t> into) {
  long got = platform_.Read(current_, into);
  if (got < 0) return Failed();
  return static_cast<std::size_t>(got);
}

platform::Stop UserFiles::Write(std::span<const std::uint8_t> bytes) {
  long written = platform_.Write(fresh_, bytes);
  if (written < 0) return Failed();
  if (static_cast<std::size_t>(written) != bytes.size())
    return platform::Ending::Failure(platform::Error{ENOSPC, "writing", Name("USERS.$$$")});
  return std::nullopt;
}

platform::Stop UserFiles::CloseCurrent() {
  if (current_ == platform::kNoFile) return std::nullopt;
  return Close(current_);
}

platform::Stop UserFiles::Discard() {
  if (platform::Stop stop = Close(current_)) return stop;
  if (platform::Stop stop = Close(fresh_)) return stop;
  if (!platform_.Delete(Name("USERS.$$$"))) return Failed();
  return std::nullopt;
}

platform::Stop UserFiles::CloseBoth() {
  if (platform::Stop stop = Close(current_)) return stop;
  // The new file must be on the disk before it can take the old one's place.
  if (!platform_.Sync(fresh_)) return Failed();
  return Close(fresh_);
}

platform::Stop UserFiles::Replace() {
  const std::string current = Name("USERS.BBS");
  const std::string fresh = Name("USERS.$$$");
  const std::string old = Name("USERS.OLD");
  // Only a USERS.OLD that opens for reading and writing is deleted; a read-only one
  // stays and the rename then fails.
  platform::File oldFile = platform_.Open(old);
  if (oldFile != platform::kNoFile) {
    if (!platform_.Close(oldFile)) return Failed();
    if (!platform_.Delete(old)) return Failed();
  }
  if (!platform_.Rename(current, old)) return Failed();
  if (!platform_.Rename(fresh, current)) return Failed();
  if (!platform_.SyncDirectoryOf(current)) return Failed();
  return std::nullopt;
}

}  // namespace accounting
