/*
 * Acts out a file system, signals, keys and sound in memory, so that a test can set up, observe
 * and break each step. An operation on a name first folds it with Key, then passes through Fails,
 * which logs it and may inject an error, and only then looks at the file map. An operation on a
 * handle goes through Find first, so an unknown handle fails with EBADF and leaves no log entry.
 * Handles hold a file's key and not its data, so they see whatever stands under that name at the
 * time. Failures leave their details in one shared error, which the next failure overwrites.
 */
#include "support/fake_platform.h"

#include "platform/posix/errors.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <utility>

namespace testing_support {

// The console's output function and clock both hold this object's address, so the object must stay
// where it was built.
FakePlatform::FakePlatform()
    : console_([this](std::string_view bytes) {
        consoleOutput.append(bytes);
        return true;
      },
      nullptr) {
  // The clock reads steadyMs on each call, so a test moves the console's time by changing that
  // field.
  console_.SetClock([this] { return steadyMs; });
}

// Folding makes different spellings meet in one map entry: "c:/ra//users.bbs" becomes
// "C:\RA\USERS.BBS". Folding a key again gives the same key.
std::string FakePlatform::Key(std::string_view dosName) {
  std::string key;
  for (char c : dosName) {
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char above 127 may have.
    c = c == '/' ? '\\' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (c == '\\' && !key.empty() && key.back() == '\\') continue;
    key.push_back(c);
  }
  return key;
}

// Sets up a file without a log entry and out of reach of failWhen. On an existing entry it
// replaces data, read-only flag and time, but leaves hidden, notRegular and link as they were.
void FakePlatform::Put(std::string_view dosName, std::vector<std::uint8_t> data, bool readOnly) {
  FakeFile& f = files[Key(dosName)];
  f.data = std::move(data);
  f.readOnly = readOnly;
  f.modified = now;
  f.modifiedNanoseconds = 0;
}

bool FakePlatform::Exists(std::string_view dosName) const { return files.count(Key(dosName)) != 0; }

const std::vector<std::uint8_t>& FakePlatform::Data(std::string_view dosName) const {
  // A name that is not in the map throws std::out_of_range, where indexing would add an empty
  // file.
  return files.at(Key(dosName)).data;
}

// Returns true when the operation must fail, with the error already set. The entry is logged
// before failWhen is asked, so failed attempts are in the log too, and the hook can find its own
// entry there.
bool FakePlatform::Fails(const std::string& entry) {
  log.push_back(entry);
  if (signalHoldDepth > 0) heldLog.push_back(entry);
  if (!failWhen) return false;
  int code = failWhen(entry);
  if (code == 0) return false;
  // The first space parts operation from name, so "TryLock C:\RA\X 0 1" gives "TryLock" and
  // "C:\RA\X 0 1".
  const std::string op = entry.substr(0, entry.find(' '));
  error_ = platform::posix::ErrnoError(code, op, entry.substr(entry.find(' ') + 1));
  // The kinds the host tells from the operation as well as the number.
  if (op == "TryLock" && (code == EAGAIN || code == EACCES)) error_.kind = platform::ErrorKind::kHeldByAnother;
  if (op == "Link" && (code == EPERM || code == EOPNOTSUPP || code == EXDEV)) error_.kind = platform::ErrorKind::kNoLinks;
  return true;
}

// The result is false in every case, so a bool operation can return this call directly. Other
// operations put it before a comma and return their own failure value after it. Nothing is logged
// here.
bool FakePlatform::Fail(int code, const std::string& operation, const std::string& name) {
  error_ = platform::posix::ErrnoError(code, operation, name);
  return false;
}

bool FakePlatform::FailNotRegular(const std::string& operation, const std::string& name) {
  // The kind is given outright because the number EINVAL alone does not say that the file is not a
  // regular one.
  error_ = platform::Error{EINVAL, operation, name, platform::ErrorKind::kNotRegular};
  return false;
}

platform::File FakePlatform::OpenHandle(const std::string& key, bool writable) {
  // Numbers only count up and are not used again, so a closed handle stays unknown to Find.
  open[next_] = Handle{key, 0, writable};
  return next_++;
}

// The pointer leads into the map of open handles and stays valid until Close erases that entry;
// opening more files does not move it.
FakePlatform::Handle* FakePlatform::Find(platform::File file, const char* operation) {
  auto it = open.find(file);
  if (it == open.end()) {
    Fail(EBADF, operation, "handle " + std::to_string(file));
    return nullptr;
  }
  return &it->second;
}

// An injected error comes before the state of the file, so failWhen can fail even the opening of a
// missing file.
platform::File FakePlatform::Open(std::string_view dosName) {
  std::string key = Key(dosName);
  if (Fails("Open " + key)) return platform::kNoFile;
  auto it = files.find(key);
  if (it == files.end()) return Fail(ENOENT, "opening", key), platform::kNoFile;
  if (it->second.notRegular) return FailNotRegular("opening", key), platform::kNoFile;
  // Fail fills in the whole error, so the read-only kind must be set after it; the last operand is
  // what gets returned.
  if (it->second.readOnly) return Fail(EACCES, "opening", key), error_.kind = platform::ErrorKind::kReadOnly, platform::kNoFile;
  return OpenHandle(key, true);
}

// A read-only file opens here, and the handle is marked so that Write and WriteAt refuse it with
// EBADF.
platform::File FakePlatform::OpenForReading(std::string_view dosName) {
  std::string key = Key(dosName);
  if (Fails("OpenForReading " + key)) return platform::kNoFile;
  auto it = files.find(key);
  if (it == files.end()) return Fail(ENOENT, "opening", key), platform::kNoFile;
  if (it->second.notRegular) return FailNotRegular("opening", key), platform::kNoFile;
  return OpenHandle(key, false);
}

platform::File FakePlatform::Create(std::string_view dosName) {
  std::string key = Key(dosName);
  if (Fails("Create " + key)) return platform::kNoFile;
  auto it = files.find(key);
  if (it != files.end() && it->second.notRegular) return FailNotRegular("creating", key), platform::kNoFile;
  if (it != files.end() && it->second.readOnly) return Fail(EACCES, "creating", key), platform::kNoFile;
  // An existing file is emptied in place, so other handles open on the same name see it empty as
  // well.
  FakeFile& f = files[key];
  f.data.clear();
  f.hidden = false;
  f.modified = now;
  f.modifiedNanoseconds = 0;
  return OpenHandle(key, true);
}

long FakePlatform::Read(platform::File file, std::span<std::uint8_t> buffer) {
  Handle* h = Find(file, "reading");
  // Find must come first: the key for the log entry is read through its pointer.
  if (!h || Fails("Read " + h->key)) return -1;
  const auto& data = files[h->key].data;
  std::int64_t available = std::max<std::int64_t>(0, static_cast<std::int64_t>(data.size()) - h->position);
  // Gives what is left, at most a buffer full: with 10 bytes of data, position 8 and a buffer of 4
  // it is 2, and the next read gives 0, the end of the file.
  long n = static_cast<long>(std::min<std::int64_t>(available, static_cast<std::int64_t>(buffer.size())));
  std::copy_n(data.begin() + h->position, n, buffer.begin());
  h->position += n;
  return n;
}

long FakePlatform::Write(platform::File file, std::span<const std::uint8_t> bytes) {
  Handle* h = Find(file, "writing");
  if (!h || Fails("Write " + h->key)) return -1;
  if (!h->writable) return Fail(EBADF, "writing", h->key), -1;
  long n = static_cast<long>(bytes.size());
  // With a limit of 3, a write of 10 bytes stores 3 and moves the position by 3, and the call then
  // returns -1 with ENOSPC. A test can so leave a half-written file behind.
  if (shortWriteLimit && n > *shortWriteLimit) n = *shortWriteLimit;
  FakeFile& f = files[h->key];
  // Grows the file only where the write passes its end: at position 4, 3 bytes turn a 5-byte file
  // into one of 7.
  if (f.data.size() < static_cast<std::size_t>(h->position + n)) f.data.resize(h->position + n);
  std::copy_n(bytes.begin(), n, f.data.begin() + h->position);
  h->position += n;
  f.modified = now;
  f.modifiedNanoseconds = 0;
  // As on the host, a write cut short is a full disk once what fitted is stored.
  if (n < static_cast<long>(bytes.size())) return Fail(ENOSPC, "writing", h->key), -1;
  return n;
}

std::int64_t FakePlatform::Size(platform::File file) {
  Handle* h = Find(file, "sizing");
  if (!h || Fails("Size " + h->key)) return -1;
  return static_cast<std::int64_t>(files[h->key].data.size());
}

bool FakePlatform::Truncate(platform::File file, std::int64_t size) {
  Handle* h = Find(file, "truncating");
  if (!h || Fails("Truncate " + h->key)) return false;
  // A larger size extends the file with zero bytes. The modification time stays as it was.
  files[h->key].data.resize(static_cast<std::size_t>(size));
  return true;
}

// There is nothing to flush in memory; the call exists for its place in the log and for injected
// failures.
bool FakePlatform::Sync(platform::File file) {
  Handle* h = Find(file, "syncing");
  return h && !Fails("Sync " + h->key);
}

bool FakePlatform::Close(platform::File file) {
  Handle* h = Find(file, "closing");
  // A failed Close leaves the handle open, so NothingOpenBut still counts it.
  if (!h || Fails("Close " + h->key)) return false;
  open.erase(file);
  return true;
}

bool FakePlatform::Delete(std::string_view dosName) {
  std::string key = Key(dosName);
  if (Fails("Delete " + key)) return false;
  auto it = files.find(key);
  if (it == files.end()) return Fail(ENOENT, "deleting", key);
  if (it->second.readOnly) return Fail(EACCES, "deleting", key);
  files.erase(it);
  return true;
}

bool FakePlatform::SyncDirectoryOf(std::string_view dosName) { return !Fails("SyncDirectory " + Key(dosName)); }

bool FakePlatform::SetHidden(std::string_view dosName) {
  std::string key = Key(dosName);
  if (Fails("SetHidden " + key)) return false;
  auto it = files.find(key);
  if (it == files.end()) return Fail(ENOENT, "hiding", key);
  it->second.hidden = true;
  return true;
}

std::optional<platform::DateTime> FakePlatform::ModificationTime(platform::File file) {
  Handle* h = Find(file, "reading the time of");
  if (!h || Fails("ModificationTime " + h->key)) return std::nullopt;
  platform::DateTime t = files[h->key].modified;
  // DOS file times step in two seconds, so an odd second is rounded down: 09:05:03 reads as
  // 09:05:02. Stamp gives the exact second.
  t.second -= t.second % 2;
  return t;
}

std::int64_t FakePlatform::FreeSpace(std::string_view bbsDirectory) {
  if (Fails("FreeSpace " + Key(bbsDirectory))) return -1;
  return freeSpace;
}

std::optional<std::string> FakePlatform::GetEnv(std::string_view name) {
  // The lookup is exact, letter case included, and is not logged.
  auto it = env.find(std::string(name));
  if (it == env.end()) return std::nullopt;
  return it->second;
}

void FakePlatform::HoldSignals() {
  // Holds and releases go straight into the log and not through Fails, so they cannot be made to
  // fail and do not appear in heldLog.
  log.push_back("HoldSignals");
  ++signalHolds;
  ++signalHoldDepth;
}

void FakePlatform::ReleaseSignals() {
  log.push_back("ReleaseSignals");
  // Only the outermost release goes on: after two holds the first release takes the depth from 2
  // to 1 and returns, and the second reaches 0 and delivers. A release without a hold is just
  // logged.
  if (signalHoldDepth == 0 || --signalHoldDepth > 0) return;
  // The list is emptied before any signal acts, so a handler that holds and raises again adds to a
  // new list and not to the one being walked.
  std::vector<int> held = std::exchange(heldSignals, {});
  for (int signal : held) ActOnSignal(signal);
}

void FakePlatform::RaiseSignal(int signal) {
  if (signalHoldDepth > 0) {
    heldSignals.push_back(signal);
    return;
  }
  ActOnSignal(signal);
}

void FakePlatform::ActOnSignal(int signal) {
  // A handler that is set replaces the default log entry; it does not add to it.
  if (onSignal) {
    onSignal(signal);
    return;
  }
  log.push_back("Signal " + std::to_string(signal));
}

int FakePlatform::PollKey() {
  // An empty queue and a queued -1 both give -1, but the latter is used up: with -1, -1, 13
  // queued, the third poll returns 13.
  if (keys.empty()) return -1;
  int key = keys.front();
  keys.pop_front();
  return key;
}

void FakePlatform::Sound(std::span<const platform::Tone> tones) {
  // The tones are copied because a span does not own what it points to.
  sounds.emplace_back(tones.begin(), tones.end());
}

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's days_from_civil).
std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
  // The year is taken to start in March, so January and February belong to the year before and a
  // leap day falls at its end.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  // Days since 1 March, from the 153 days that five months from March take: 7 March gives 6, and 1
  // May gives 61.
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 is the number of days from 1 March of year 0 to 1970-01-01. For 1990-03-07, era 4 and
  // day 142450 within it give 7370.
  return era * 146097 + doe - 719468;
}

// The inverse of DaysFromCivil, so a stamp set with SetStamp reads back from Stamp to the same
// second.
platform::DateTime CivilFromSeconds(std::int64_t seconds) {
  // Rounds down for times before 1970 as well: -1 gives day -1 with 86399 seconds left, which is
  // 23:59:59 on 1969-12-31.
  std::int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
  std::int64_t rest = seconds - days * 86400;
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t doe = days - era * 146097;
  // Takes out the leap days gathered so far, so that a division by 365 gives the year: day 142450
  // becomes 142356, which is year 390 of its era.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February go back to the following calendar year, undoing the March start.
  const int year = static_cast<int>(yoe + era * 400 + (month <= 2));
  return {year, month, day, static_cast<int>(rest / 3600), static_cast<int>(rest % 3600 / 60),
          static_cast<int>(rest % 60)};
}

}  // namespace

// Unlike Read, this neither uses nor moves the position of the handle.
long FakePlatform::ReadAt(platform::File file, std::int64_t offset, std::span<std::uint8_t> buffer) {
  Handle* h = Find(file, "reading");
  if (!h || Fails("ReadAt " + h->key)) return -1;
  const auto& data = files[h->key].data;
  std::int64_t available = std::max<std::int64_t>(0, static_cast<std::int64_t>(data.size()) - offset);
  long n = static_cast<long>(std::min<std::int64_t>(available, static_cast<std::int64_t>(buffer.size())));
  std::copy_n(data.begin() + offset, n, buffer.begin());
  return n;
}

long FakePlatform::WriteAt(platform::File file, std::int64_t offset, std::span<const std::uint8_t> bytes) {
  Handle* h = Find(file, "writing");
  if (!h || Fails("WriteAt " + h->key)) return -1;
  if (!h->writable) return Fail(EBADF, "writing", h->key), -1;
  long n = static_cast<long>(bytes.size());
  if (shortWriteLimit && n > *shortWriteLimit) n = *shortWriteLimit;
  FakeFile& f = files[h->key];
  // A gap before the offset is filled with zeros: 4 bytes at offset 16 of a 10-byte file make it
  // 20 bytes long, with 10 to 15 zero.
  if (f.data.size() < static_cast<std::size_t>(offset + n)) f.data.resize(offset + n);
  std::copy_n(bytes.begin(), n, f.data.begin() + offset);
  f.modified = now;
  f.modifiedNanoseconds = 0;
  // As on the host, a write cut short is a full disk once what fitted is stored.
  if (n < static_cast<long>(bytes.size())) return Fail(ENOSPC, "writing", h->key), -1;
  return n;
}

platform::File FakePlatform::CreateExclusive(std::string_view dosName) {
  std::string key = Key(dosName);
  if (Fails("CreateExclusive " + key)) return platform::kNoFile;
  // Whatever stands under the name blocks it, a link or something not regular included.
  if (files.count(key) != 0) return Fail(EEXIST, "creating", key), platform::kNoFile;
  FakeFile& f = files[key];
  f.modified = now;
  return OpenHandle(key, true);
}

platform::File FakePlatform::OpenOrCreate(std::string_view dosName, bool& created) {
  // Cleared before anything can fail, so the caller never sees true for a file that was not made.
  created = false;
  std::string key = Key(dosName);
  if (Fails("OpenOrCreate " + key)) return platform::kNoFile;
  auto it = files.find(key);
  if (it == files.end()) {
    files[key].modified = now;
    created = true;
    return OpenHandle(key, true);
  }
  // This is the one opening call that looks at link, and it does so first: a link is refused even
  // if the file is also read-only.
  if (it->second.link) return Fail(ELOOP, "opening", key), platform::kNoFile;
  if (it->second.notRegular) return FailNotRegular("opening", key), platform::kNoFile;
  if (it->second.readOnly) return Fail(EACCES, "opening", key), error_.kind = platform::ErrorKind::kReadOnly, platform::kNoFile;
  return OpenHandle(key, true);
}

bool FakePlatform::RenameReplacing(std::string_view fromDosName, std::string_view toDosName) {
  std::string from = Key(fromDosName), to = Key(toDosName);
  if (Fails("RenameReplacing " + from + " " + to)) return false;
  auto it = files.find(from);
  if (it == files.end()) return Fail(ENOENT, "renaming", from);
  FakeFile moved = it->second;
  // The old entry goes before the new one is stored. In the other order, renaming a file to its
  // own name would delete it.
  files.erase(it);
  files[to] = std::move(moved);
  return true;
}

bool FakePlatform::Link(std::string_view existingDosName, std::string_view newDosName) {
  std::string existing = Key(existingDosName), added = Key(newDosName);
  if (Fails("Link " + existing + " " + added)) return false;
  auto it = files.find(existing);
  if (it == files.end()) return Fail(ENOENT, "linking", existing);
  // An existing name is not replaced, so of two attempts to link the same new name only the first
  // succeeds.
  if (files.count(added) != 0) return Fail(EEXIST, "linking", added);
  files[added] = it->second;
  return true;
}

bool FakePlatform::TryLock(platform::File file, std::int64_t offset, std::int64_t length) {
  Handle* h = Find(file, "locking");
  // No ranges are remembered, so overlapping locks succeed. To act out a busy range, failWhen
  // returns EAGAIN or EACCES, which Fails marks as held by another.
  return h && !Fails("TryLock " + h->key + " " + std::to_string(offset) + " " + std::to_string(length));
}

bool FakePlatform::UnlockRange(platform::File file, std::int64_t offset, std::int64_t length) {
  Handle* h = Find(file, "unlocking");
  return h && !Fails("UnlockRange " + h->key + " " + std::to_string(offset) + " " + std::to_string(length));
}

bool FakePlatform::CopyOwnerAndMode(platform::File from, platform::File to) {
  Handle* source = Find(from, "reading the owner of");
  if (!source) return false;
  std::string sourceKey = source->key;
  Handle* target = Find(to, "changing the mode of");
  // Only checks both handles and logs their names; neither file changes.
  return target && !Fails("CopyOwnerAndMode " + sourceKey + " " + target->key);
}

bool FakePlatform::Reserve(platform::File file, std::int64_t bytes) {
  Handle* h = Find(file, "reserving room for");
  if (!h || Fails("Reserve " + h->key + " " + std::to_string(bytes))) return false;
  // A request equal to the room still fits. Nothing is deducted, so with 100 bytes of room two
  // reservations of 60 both succeed.
  if (reserveRoom && bytes > *reserveRoom) return Fail(ENOSPC, "reserving room for", h->key);
  return true;
}

std::optional<platform::DiskSpace> FakePlatform::SpaceOf(platform::File file) {
  Handle* h = Find(file, "measuring");
  if (!h || Fails("SpaceOf " + h->key)) return std::nullopt;
  return platform::DiskSpace{reserveRoom.value_or(freeSpace), "C:\\"};
}

bool FakePlatform::TouchNow(platform::File file) {
  Handle* h = Find(file, "setting the time of");
  if (!h || Fails("TouchNow " + h->key)) return false;
  // Uses the field now and not the settable clock, as the writing operations do.
  files[h->key].modified = now;
  files[h->key].modifiedNanoseconds = 0;
  return true;
}

std::optional<platform::FileStamp> FakePlatform::Stamp(platform::File file) {
  Handle* h = Find(file, "reading the time of");
  if (!h || Fails("Stamp " + h->key)) return std::nullopt;
  const FakeFile& f = files[h->key];
  const platform::DateTime& t = f.modified;
  // Joins date and time as UTC: 1990-03-07 09:05:03 is 7370 days and 32703 seconds, 636800703 in
  // all.
  std::int64_t seconds = DaysFromCivil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
  return platform::FileStamp{seconds, f.modifiedNanoseconds};
}

bool FakePlatform::SetStamp(platform::File file, platform::FileStamp stamp) {
  Handle* h = Find(file, "setting the time of");
  if (!h || Fails("SetStamp " + h->key)) return false;
  files[h->key].modified = CivilFromSeconds(stamp.seconds);
  files[h->key].modifiedNanoseconds = stamp.nanoseconds;
  return true;
}

bool FakePlatform::RunAsOwnerOf(std::string_view bbsDirectory) {
  // Noted before the error is tested, so a refused attempt is recorded too; a later call
  // overwrites the number.
  runAsOwnerAt = log.size();
  if (runAsOwnerError != 0) return Fail(runAsOwnerError, "becoming the owner of", std::string(bbsDirectory));
  return true;
}

bool FakePlatform::WriteErrorLine(std::string_view line) {
  // A failed line is in the log but not in errorLines.
  if (Fails("WriteErrorLine " + std::string(line))) return false;
  errorLines.emplace_back(line);
  return true;
}

void FakePlatform::Sleep(int milliseconds) {
  // Time does not pass here: steadyMs stays the same, so a test that needs the clock to move must
  // change it itself.
  log.push_back("Sleep " + std::to_string(milliseconds));
  sleeps.push_back(milliseconds);
}

}  // namespace testing_support
