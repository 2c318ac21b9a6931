// The platform as the preview hands it to the run's own preparation code: every open
// is an open for reading, everything that would write, create, delete, rename, link,
// stamp or change an attribute or owner is refused, no lock is taken, the speaker is
// silent, and the console is captured into a string instead of reaching the terminal.
#pragma once

#include <string>

#include "platform/platform.h"

namespace inspect {

class ReadOnlyPlatform : public platform::Platform {
 public:
  explicit ReadOnlyPlatform(platform::Platform& real);

  // What the run's code wrote to the console (its reports and usage screen), as UTF-8.
  const std::string& ConsoleText() const { return consoleText_; }

  platform::File Open(std::string_view dosName) override { return Track(real_.OpenForReading(dosName)); }
  platform::File OpenForReading(std::string_view dosName) override {
    return Track(real_.OpenForReading(dosName));
  }
  platform::File Create(std::string_view dosName) override { return Refuse("creating", dosName), platform::kNoFile; }
  long Read(platform::File file, std::span<std::uint8_t> buffer) override { return Track(real_.Read(file, buffer)); }
  long Write(platform::File, std::span<const std::uint8_t>) override { return Refuse("writing", ""), -1; }
  std::int64_t Size(platform::File file) override { return Track(real_.Size(file)); }
  bool Truncate(platform::File, std::int64_t) override { return Refuse("truncating", ""); }
  bool Sync(platform::File) override { return true; }  // nothing was written
  bool Close(platform::File file) override { return Track(real_.Close(file)); }
  long ReadAt(platform::File file, std::int64_t offset, std::span<std::uint8_t> buffer) override {
    return Track(real_.ReadAt(file, offset, buffer));
  }
  long WriteAt(platform::File, std::int64_t, std::span<const std::uint8_t>) override {
    return Refuse("writing", ""), -1;
  }
  platform::File CreateExclusive(std::string_view dosName) override {
    return Refuse("creating", dosName), platform::kNoFile;
  }
  // An existing file is opened for reading; none is ever made.
  platform::File OpenOrCreate(std::string_view dosName, bool& created) override {
    created = false;
    return Track(real_.OpenForReading(dosName));
  }
  bool RenameReplacing(std::string_view from, std::string_view) override { return Refuse("renaming", from); }
  bool Link(std::string_view existing, std::string_view) override { return Refuse("linking", existing); }
  bool CopyOwnerAndMode(platform::File, platform::File) override { return Refuse("changing the owner of", ""); }
  bool TouchNow(platform::File) override { return Refuse("stamping", ""); }
  std::optional<platform::FileStamp> Stamp(platform::File file) override { return real_.Stamp(file); }
  bool SetStamp(platform::File, platform::FileStamp) override { return Refuse("stamping", ""); }
  // A reader takes no lock, so it never waits for the BBS's writers or another night,
  // and never asks them to let go.
  bool TryLock(platform::File, std::int64_t, std::int64_t) override { return true; }
  bool UnlockRange(platform::File, std::int64_t, std::int64_t) override { return true; }
  void Sleep(int milliseconds) override { real_.Sleep(milliseconds); }
  bool Delete(std::string_view dosName) override { return Refuse("deleting", dosName); }
  bool SyncDirectoryOf(std::string_view) override { return true; }
  bool SetHidden(std::string_view dosName) override { return Refuse("hiding", dosName); }
  std::optional<platform::DateTime> ModificationTime(platform::File file) override {
    return real_.ModificationTime(file);
  }
  std::int64_t FreeSpace(std::string_view bbsDirectory) override { return real_.FreeSpace(bbsDirectory); }
  const platform::Error& LastError() const override { return ownError_ ? error_ : real_.LastError(); }
  bool RunAsOwnerOf(std::string_view bbsDirectory) override { return Track(real_.RunAsOwnerOf(bbsDirectory)); }
  std::string RootOnlyProblem(std::span<const std::string> dosNames) override {
    return real_.RootOnlyProblem(dosNames);
  }
  std::string RunsAs() override { return real_.RunsAs(); }
  std::string HostPath(std::string_view dosName) override { return real_.HostPath(dosName); }
  std::string UnreachableDirectory(std::string_view d) override { return real_.UnreachableDirectory(d); }
  // The run's diagnostics stay with the preview, like its console text.
  bool WriteErrorLine(std::string_view line) override {
    errorText_.append(line).append("\n");
    return true;
  }
  const std::string& ErrorText() const { return errorText_; }
  std::optional<std::string> GetEnv(std::string_view name) override { return real_.GetEnv(name); }
  platform::DateTime Now() override { return real_.Now(); }
  std::int64_t SteadyMilliseconds() override { return real_.SteadyMilliseconds(); }
  void HoldSignals() override { real_.HoldSignals(); }
  void ReleaseSignals() override { real_.ReleaseSignals(); }
  int PollKey() override { return -1; }
  void Sound(std::span<const platform::Tone>) override {}
  platform::Console& TheConsole() override { return console_; }

 private:
  template <typename T>
  T Track(T result) {
    ownError_ = false;
    return result;
  }
  bool Refuse(const char* operation, std::string_view dosName);

  platform::Platform& real_;
  std::string consoleText_;
  std::string errorText_;
  platform::Console console_;
  platform::Error error_;
  bool ownError_ = false;
};

}  // namespace inspect
