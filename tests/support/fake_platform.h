// An in-memory platform for unit tests: a file map keyed by DOS name (letter case and
// separators folded), a settable clock, queued keys, recorded sounds, and a console in
// plain-text mode whose output is kept in a string. Any operation can be made to fail.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace testing_support {

struct FakeFile {
  std::vector<std::uint8_t> data;
  bool readOnly = false;
  bool hidden = false;
  platform::DateTime modified{};  // read as UTC where an exact stamp is asked for
  std::int32_t modifiedNanoseconds = 0;
  bool notRegular = false;  // a FIFO, device or directory stands under the name
  bool link = false;        // a symbolic link to a regular file stands under the name
};

class FakePlatform : public platform::Platform {
 public:
  FakePlatform();

  // Files, by DOS name ("C:\RA\USERS.BBS"); names are folded to upper case, '/' to '\'.
  std::map<std::string, FakeFile> files;
  static std::string Key(std::string_view dosName);
  void Put(std::string_view dosName, std::vector<std::uint8_t> data, bool readOnly = false);
  bool Exists(std::string_view dosName) const;
  const std::vector<std::uint8_t>& Data(std::string_view dosName) const;

  std::map<std::string, std::string> env;
  platform::DateTime now{1990, 3, 7, 9, 5, 3};
  // When set, Now() asks it afresh on every reading (a clock that moves); else `now`.
  std::function<platform::DateTime()> clock;
  std::int64_t steadyMs = 0;  // SteadyMilliseconds, also the console's pacing clock
  std::int64_t freeSpace = 1LL << 40;
  // When set, the room a Reserve finds on the disk (and SpaceOf's free bytes); else any.
  std::optional<std::int64_t> reserveRoom;
  std::deque<int> keys;  // one entry per key test; -1 means no key waiting then
  std::vector<std::vector<platform::Tone>> sounds;
  std::string consoleOutput;            // what the plain console sent
  std::vector<std::string> errorLines;  // what went to standard error, a line each
  std::vector<int> sleeps;              // the milliseconds of each Sleep, never waited
  std::vector<std::string> heldLog;     // the operations made while signals were held

  // Every operation as "Op NAME" (Open, Create, Read, Write, ReadAt, ...), in order; a
  // range lock as "TryLock NAME OFFSET LENGTH", a second name after the first.
  std::vector<std::string> log;
  // Called before each operation with its log entry; returning an errno makes it fail.
  std::function<int(const std::string& entry)> failWhen;
  // When set, a write of more than this many bytes stores only this many.
  std::optional<long> shortWriteLimit;
  // Privileges: RunAsOwnerOf fails with this errno when set, and notes how many
  // operations the log held when it was asked (npos: never); RootOnlyProblem answers
  // `rootOnlyProblem`.
  int runAsOwnerError = 0;
  std::size_t runAsOwnerAt = std::string::npos;
  std::string rootOnlyProblem;

  // Signals. HoldSignals and ReleaseSignals go into the log as "HoldSignals" and
  // "ReleaseSignals"; RaiseSignal acts at once, or at the release of the outermost hold.
  int signalHolds = 0;      // HoldSignals calls so far
  int signalHoldDepth = 0;  // holds not yet released
  std::vector<int> heldSignals;  // raised while held, not yet acted on
  // What a signal does when it acts; by default it logs "Signal N". It must not throw: a
  // SignalHold's destructor may be the one releasing.
  std::function<void(int signal)> onSignal;
  void RaiseSignal(int signal);

  platform::File Open(std::string_view dosName) override;
  platform::File OpenForReading(std::string_view dosName) override;
  platform::File Create(std::string_view dosName) override;
  long Read(platform::File file, std::span<std::uint8_t> buffer) override;
  long Write(platform::File file, std::span<const std::uint8_t> bytes) override;
  std::int64_t Size(platform::File file) override;
  bool Truncate(platform::File file, std::int64_t size) override;
  bool Sync(platform::File file) override;
  bool Close(platform::File file) override;
  bool Delete(std::string_view dosName) override;
  bool SyncDirectoryOf(std::string_view dosName) override;
  bool SetHidden(std::string_view dosName) override;
  std::optional<platform::DateTime> ModificationTime(platform::File file) override;
  std::int64_t FreeSpace(std::string_view bbsDirectory) override;
  const platform::Error& LastError() const override { return error_; }
  long ReadAt(platform::File file, std::int64_t offset, std::span<std::uint8_t> buffer) override;
  long WriteAt(platform::File file, std::int64_t offset, std::span<const std::uint8_t> bytes) override;
  platform::File CreateExclusive(std::string_view dosName) override;
  platform::File OpenOrCreate(std::string_view dosName, bool& created) override;
  bool RenameReplacing(std::string_view fromDosName, std::string_view toDosName) override;
  // The new name gets a copy: the fake shares no later write between the two.
  bool Link(std::string_view existingDosName, std::string_view newDosName) override;
  bool TryLock(platform::File file, std::int64_t offset, std::int64_t length) override;
  bool UnlockRange(platform::File file, std::int64_t offset, std::int64_t length) override;
  bool CopyOwnerAndMode(platform::File from, platform::File to) override;
  bool Reserve(platform::File file, std::int64_t bytes) override;
  std::optional<platform::DiskSpace> SpaceOf(platform::File file) override;
  bool TouchNow(platform::File file) override;
  std::optional<platform::FileStamp> Stamp(platform::File file) override;
  bool SetStamp(platform::File file, platform::FileStamp stamp) override;
  bool RunAsOwnerOf(std::string_view bbsDirectory) override;
  std::string RootOnlyProblem(std::span<const std::string>) override { return rootOnlyProblem; }
  bool WriteErrorLine(std::string_view line) override;
  void Sleep(int milliseconds) override;
  std::optional<std::string> GetEnv(std::string_view name) override;
  platform::DateTime Now() override { return clock ? clock() : now; }
  std::int64_t SteadyMilliseconds() override { return steadyMs; }
  void HoldSignals() override;
  void ReleaseSignals() override;
  int PollKey() override;
  void Sound(std::span<const platform::Tone> tones) override;
  platform::Console& TheConsole() override { return console_; }

  // Open handles, by handle.
  struct Handle {
    std::string key;
    std::int64_t position = 0;
    bool writable = true;
  };
  std::map<platform::File, Handle> open;
  // True when no file is open but this one (the state file a night holds to its end).
  bool NothingOpenBut(std::string_view dosName) const {
    for (const auto& [file, handle] : open)
      if (handle.key != Key(dosName)) return false;
    return true;
  }

 private:
  bool Fails(const std::string& entry);
  void ActOnSignal(int signal);
  bool Fail(int code, const std::string& operation, const std::string& name);
  bool FailNotRegular(const std::string& operation, const std::string& name);
  platform::File OpenHandle(const std::string& key, bool writable);
  Handle* Find(platform::File file, const char* operation);

  platform::Error error_;
  platform::File next_ = 3;
  platform::Console console_;
};

}  // namespace testing_support
