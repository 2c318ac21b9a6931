#include "output/activity_log.h"

#include <algorithm>
#include <array>
#include <span>

#include "bbs/date_text.h"
#include "bbs/program_texts.h"
#include "platform/host_text.h"

namespace output {

namespace {

constexpr std::uint8_t kEndOfFileMark = 26;
constexpr std::int64_t kMarkWindow = 128;
constexpr std::string_view kLineEnd = "\r\n";

}  // namespace

ActivityLog::ActivityLog(platform::Files& fs, platform::Clock& clock, std::string dosName)
    : fs_(fs), clock_(clock), name_(std::move(dosName)), file_(fs) {}

ActivityLog::~ActivityLog() = default;

platform::Stop ActivityLog::WriteText(std::string_view text) {
  auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  unsynced_ = true;
  if (platform::Stop stop = file_.WriteAt(end_, bytes)) return stop;
  end_ += static_cast<std::int64_t>(bytes.size());
  return std::nullopt;
}

// Cuts the file at the first end-of-file mark among its last 128 bytes, and takes the
// end as the place new lines go, after the old content.
platform::Stop ActivityLog::PositionForAppending() {
  platform::Result<std::int64_t> measured = file_.Size();
  if (!measured.Ok()) return measured.TheEnding();
  const std::int64_t size = measured.Value();
  std::int64_t tailStart = std::max<std::int64_t>(0, size - kMarkWindow);
  std::array<std::uint8_t, kMarkWindow> tail{};
  std::int64_t end = size;
  if (size > 0) {
    platform::Result<std::size_t> read =
        file_.ReadAt(tailStart, std::span(tail).first(static_cast<std::size_t>(size - tailStart)));
    if (!read.Ok()) return read.TheEnding();
    const auto got = static_cast<std::ptrdiff_t>(read.Value());
    auto mark = std::find(tail.begin(), tail.begin() + got, kEndOfFileMark);
    if (mark != tail.begin() + got) {
      end = tailStart + (mark - tail.begin());
      if (platform::Stop stop = file_.Truncate(end)) return stop;
    }
  }
  end_ = end;
  return std::nullopt;
}

platform::Stop ActivityLog::WriteHeader() {
  std::string line(bbs::kReportMarker);
  line += " Tolvane ";
  line += bbs::kVersionText;
  line += " log file, created ";
  // One clock reading for both, so that a log created at midnight keeps its day.
  platform::DateTime now = clock_.Now();
  line += bbs::DateDDMonYY(now);
  line += "  ";
  line += bbs::TimeHHMMSS(now);
  line += kLineEnd;
  line += kLineEnd;
  return WriteText(line);
}

platform::Stop ActivityLog::Open() {
  // The usage screen, and a line saying which file and why.
  auto cannot = [this](const platform::Ending& failed) {
    return platform::Ending::Usage(platform::NotWritableText(fs_, failed.error, name_));
  };
  platform::Result<platform::OpenFile> probe = platform::OpenToRead(fs_, name_);
  if (probe.Ok()) {
    if (platform::Stop stop = probe.Value().Close()) return stop;
    platform::Result<platform::OpenFile> opened = platform::OpenForUpdate(fs_, name_);
    if (!opened.Ok()) return cannot(opened.TheEnding());
    file_ = std::move(opened.Value());
    return PositionForAppending();
  }
  // Only a log that is not there is created: one that exists but cannot be read is
  // never replaced, so its old lines are not lost.
  if (!probe.TheEnding().error.Is(platform::ErrorKind::kNotFound)) return cannot(probe.TheEnding());
  platform::Result<platform::OpenFile> created = platform::CreateFile(fs_, name_);
  if (!created.Ok()) return cannot(created.TheEnding());
  file_ = std::move(created.Value());
  end_ = 0;
  return WriteHeader();
}

std::string UserText(std::int32_t userNumber, std::string_view name) {
  std::string number = std::to_string(userNumber);
  std::string text = "User ";
  if (number.size() < 4) text.append(4 - number.size(), ' ');
  text += number;
  text += " :- ";
  // A name is the user's own text: a line end in it must not start a line of its own.
  text += platform::WithoutControls(name);
  text += ' ';
  return text;
}

std::string DatedLine(const platform::DateTime& when, std::string_view text) {
  std::string line = "> ";
  line += bbs::DateDDMonYY(when);
  line += ' ';
  line += bbs::TimeHHMMSS(when);
  line += "  ";
  line += text;
  return line;
}

std::string LeftOnlineText(std::int32_t userNumber, std::string_view name, int node) {
  return UserText(userNumber, name) + "is online on node " + std::to_string(node) + ": left for the next night";
}

std::string DeratingText(std::int32_t userNumber, std::string_view name) {
  return UserText(userNumber, name) + "has been de-rated.";
}

platform::Stop ActivityLog::WriteLine(std::string_view text) {
  return WriteText(DatedLine(clock_.Now(), text) + std::string(kLineEnd));
}

platform::Stop ActivityLog::LogLeftOnline(std::int32_t userNumber, std::string_view name, int node) {
  return WriteLine(LeftOnlineText(userNumber, name, node));
}

platform::Stop ActivityLog::LogDerating(std::int32_t userNumber, std::string_view name) {
  return WriteLine(DeratingText(userNumber, name));
}

platform::Stop ActivityLog::LogMerged(std::int32_t userNumber, std::string_view name) {
  return WriteLine(UserText(userNumber, name) + "was changed by another program; merged.");
}

platform::Stop ActivityLog::Sync() {
  if (file_.IsOpen())
    if (platform::Stop stop = file_.Sync()) return stop;
  unsynced_ = false;
  return std::nullopt;
}

platform::Stop ActivityLog::Close() {
  if (!file_.IsOpen()) return std::nullopt;
  // Synced before the swap, a log with nothing written since has nothing to wait for.
  if (unsynced_)
    if (platform::Stop stop = file_.Sync()) return stop;
  return file_.Close();
}

}  // namespace output
