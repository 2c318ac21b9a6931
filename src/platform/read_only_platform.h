// A platform over the real one that only looks, for running the night's own code as the
// inspector's preview or forecast: every open is an open for reading, everything that
// would write, create, delete, rename, link, stamp or change an attribute or owner is
// refused, no lock is taken, the speaker is silent, and the console is captured into a
// string instead of reaching the terminal.
#pragma once

#include <string>

#include "platform/platform.h"

namespace platform {

class ReadOnlyPlatform : public Platform {
 public:
  explicit ReadOnlyPlatform(Platform& real);

  // What the run's code wrote to the console (its reports and usage screen), as UTF-8.
  const std::string& ConsoleText() const { return consoleText_; }

  File Open(std::string_view dosName) override { return Track(real_.OpenForReading(dosName)); }
  File OpenForReading(std::string_view dosName) override {
    return Track(real_.OpenForReading(dosName));
  }
  File Create(std::string_view dosName) override { return Refuse("creating", dosName), kNoFile; }
  long Read(File file, std::span<std::uint8_t> buffer) override { return Track(real_.Read(file, buffer)); }
  long Write(File, std::span<const std::uint8_t>) override { return Refuse("writing", ""), -1; }
  std::int64_t Size(File file) override { return Track(real_.Size(file)); }
  bool Truncate(File, std::int64_t) override { return Refuse("truncating", ""); }
  bool Sync(File) override { return true; }  // nothing was written
  bool Close(File file) override { return Track(real_.Close(file)); }
  long ReadAt(File file, std::int64_t offset, std::span<std::uint8_t> buffer) override {
    return Track(real_.ReadAt(file, offset, buffer));
  }
  long WriteAt(File, std::int64_t, std::span<const std::uint8_t>) override {
    return Refuse("writing", ""), -1;
  }
  File CreateExclusive(std::string_view dosName) override {
    return Refuse("creating", dosName), kNoFile;
  }
  // An existing file is opened for reading; none is ever made.
  File OpenOrCreate(std::string_view dosName, bool& created) override {
    created = false;
    return Track(real_.OpenForReading(dosName));
  }
  bool RenameReplacing(std::string_view from, std::string_view) override { return Refuse("renaming", from); }
  bool Link(std::string_view existing, std::string_view) override { return Refuse("linking", existing); }
  bool CopyOwnerAndMode(File, File) override { return Refuse("changing the owner of", ""); }
  bool TouchNow(File) override { return Refuse("stamping", ""); }
  std::optional<FileStamp> Stamp(File file) override { return real_.Stamp(file); }
  bool SetStamp(File, FileStamp) override { return Refuse("stamping", ""); }
  // A reader takes no lock, so it never waits for the BBS's writers or another night,
  // and never asks them to let go.
  bool TryLock(File, std::int64_t, std::int64_t) override { return true; }
  bool UnlockRange(File, std::int64_t, std::int64_t) override { return true; }
  void Sleep(int milliseconds) override { real_.Sleep(milliseconds); }
  bool Delete(std::string_view dosName) override { return Refuse("deleting", dosName); }
  bool SyncDirectoryOf(std::string_view) override { return true; }
  bool SetHidden(std::string_view dosName) override { return Refuse("hiding", dosName); }
  std::optional<DateTime> ModificationTime(File file) override {
    return real_.ModificationTime(file);
  }
  std::int64_t FreeSpace(std::string_view bbsDirectory) override { return real_.FreeSpace(bbsDirectory); }
  const Error& LastError() const override { return ownError_ ? error_ : real_.LastError(); }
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
  DateTime Now() override { return real_.Now(); }
  std::int64_t SteadyMilliseconds() override { return real_.SteadyMilliseconds(); }
  void HoldSignals() override { real_.HoldSignals(); }
  void ReleaseSignals() override { real_.ReleaseSignals(); }
  int PollKey() override { return -1; }
  void Sound(std::span<const Tone>) override {}
  Console& TheConsole() override { return console_; }

 private:
  template <typename T>
  T Track(T result) {
    ownError_ = false;
    return result;
  }
  bool Refuse(const char* operation, std::string_view dosName);

  Platform& real_;
  std::string consoleText_;
  std::string errorText_;
  Console console_;
  Error error_;
  bool ownError_ = false;
};

}  // namespace platform
