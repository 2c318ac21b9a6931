// Placeholder POSIX platform until the real one lands: a plain console, no files.
#include "platform/posix_platform.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace platform {
namespace {

// A Platform whose file calls all fail without touching the system, while the environment and
// console output work. Opens and creates go through Fail, which records the error LastError
// returns; the other file calls only return their failure value.
class StubPlatform : public Platform {
 public:
  // The sink makes one write call and counts a short one as failed: 5 bytes taken of 8 gives
  // false. The null capabilities make the console write as it does without a terminal.
  StubPlatform()
      : console_([](std::string_view b) { return ::write(1, b.data(), b.size()) == static_cast<ssize_t>(b.size()); },
                 nullptr) {}
  File Open(std::string_view n) override { return Fail(n); }
  File OpenForReading(std::string_view n) override { return Fail(n); }
  File Create(std::string_view n) override { return Fail(n); }
  // Leaves error_ as it was, so LastError still describes the latest failed open, not this call.
  long Read(File, std::span<std::uint8_t>) override { return -1; }
  long Write(File, std::span<const std::uint8_t>) override { return -1; }
  bool Seek(File, std::int64_t) override { return false; }
  std::int64_t Size(File) override { return -1; }
  bool Truncate(File, std::int64_t) override { return false; }
  bool Sync(File) override { return false; }
  bool Close(File) override { return false; }
  bool Lock(File) override { return false; }
  bool Unlock(File) override { return false; }
  bool Delete(std::string_view) override { return false; }
  bool Rename(std::string_view, std::string_view) override { return false; }
  bool SyncDirectoryOf(std::string_view) override { return false; }
  bool ClearAttributes(std::string_view) override { return false; }
  bool SetHidden(std::string_view) override { return false; }
  std::optional<DateTime> ModificationTime(File) override { return std::nullopt; }
  std::int64_t FreeSpace(std::string_view) override { return -1; }
  const Error& LastError() const override { return error_; }
  std::optional<std::string> GetEnv(std::string_view name) override {
    // The copy supplies the terminating zero getenv needs, which a string_view does not promise.
    const char* v = std::getenv(std::string(name).c_str());
    // An unset variable gives nullopt; one set to nothing gives an empty string.
    if (!v) return std::nullopt;
    return std::string(v);
  }
  DateTime Now() override { return {}; }
  // The value for no key waiting, so a caller polling for keys carries on.
  int PollKey() override { return -1; }
  void Sound(std::span<const Tone>) override {}
  Console& TheConsole() override { return console_; }

 private:
  File Fail(std::string_view n) {
    // The name is copied, as the caller's view may be gone when LastError is read.
    error_ = Error{ENOSYS, "opening", std::string(n)};
    return kNoFile;
  }
  Error error_;
  Console console_;
};

}  // namespace

std::unique_ptr<Platform> StartPosixPlatform() { return std::make_unique<StubPlatform>(); }

}  // namespace platform
