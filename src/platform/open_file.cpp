/*
 * Joins the handle-based Files calls to OpenFile: each way of opening goes through Opened, which
 * makes the handle an owner that closes it, or kNoFile an ending.
 */
#include "platform/open_file.h"

namespace platform {

namespace {

Result<OpenFile> Opened(Files& fs, File file) {
  // LastError() is read straight after the open, before another call can replace it.
  if (file == kNoFile) return Ending::Failure(fs.LastError());
  return OpenFile(fs, file);
}

}  // namespace

Result<OpenFile> OpenForUpdate(Files& fs, std::string_view dosName) { return Opened(fs, fs.Open(dosName)); }
Result<OpenFile> OpenToRead(Files& fs, std::string_view dosName) { return Opened(fs, fs.OpenForReading(dosName)); }
Result<OpenFile> CreateFile(Files& fs, std::string_view dosName) { return Opened(fs, fs.Create(dosName)); }
Result<OpenFile> CreateNewFile(Files& fs, std::string_view dosName) { return Opened(fs, fs.CreateExclusive(dosName)); }
Result<OpenFile> OpenOrCreateFile(Files& fs, std::string_view dosName, bool& created) {
  return Opened(fs, fs.OpenOrCreate(dosName, created));
}
Result<OpenFile> ReopenFile(Files& fs, std::string_view dosName) { return Opened(fs, fs.Reopen(dosName)); }

Result<std::vector<std::uint8_t>> ReadToEnd(OpenFile& file) {
  std::vector<std::uint8_t> bytes;
  std::vector<std::uint8_t> buffer(64 * 1024);
  for (;;) {
    Result<std::size_t> n = file.Read(buffer);
    if (!n.Ok()) return n.TheEnding();
    // Only a count of 0 ends the loop, not a short read: 100000 bytes come as 65536, 34464 and 0.
    if (n.Value() == 0) return bytes;
    bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n.Value()));
  }
}

}  // namespace platform
