#include "output/activity_log.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <span>

#include "output/date_text.h"
#include "run/command_line.h"
#include "run/texts.h"

namespace output {

namespace {

constexpr std::uint8_t kEndOfFileMark = 26;
constexpr std::int64_t kMarkWindow = 128;
constexpr std::string_view kLineEnd = "\r\n";

// Any failure of the open log file is an unexpected failure of the run.
void Check(run::Run& run, bool ok) {
  if (!ok) run::FailUnexpected(run);
}

void WriteText(run::Run& run, std::string_view text) {
  auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  long written = run.plat.Write(run.activityLog, bytes);
  if (written < 0) run::FailUnexpected(run);
  if (static_cast<std::size_t>(written) != text.size())
    run::FailUnexpected(run, platform::Error{ENOSPC, "writing", run.logFileName});
}

// Cuts the file at the first end-of-file mark among its last 128 bytes, then places the
// position at the end so new lines follow the old content.
void PositionForAppending(run::Run& run) {
  platform::File log = run.activityLog;
  std::int64_t size = run.plat.Size(log);
  Check(run, size >= 0);
  std::int64_t tailStart = std::max<std::int64_t>(0, size - kMarkWindow);
  std::array<std::uint8_t, kMarkWindow> tail{};
  std::int64_t end = size;
  if (size > 0) {
    Check(run, run.plat.Seek(log, tailStart));
    long got = run.plat.Read(log, std::span(tail).first(static_cast<std::size_t>(size - tailStart)));
    Check(run, got >= 0);
    auto mark = std::find(tail.begin(), tail.begin() + got, kEndOfFileMark);
    if (mark != tail.begin() + got) {
      end = tailStart + (mark - tail.begin());
      Check(run, run.plat.Truncate(log, end));
    }
  }
  Check(run, run.plat.Seek(log, end));
}

void WriteHeader(run::Run& run) {
  std::string line(run::kReportMarker);
  line += " Tolvane ";
  line += run::kVersionText;
  line += " log file, created ";
  line += DateDDMonYY(run.plat.Now());
  line += "  ";
  line += TimeHHMMSS(run.plat.Now());
  line += kLineEnd;
  line += kLineEnd;
  WriteText(run, line);
}

}  // namespace

void OpenActivityLog(run::Run& run) {
  const std::string& name = run.logFileName;
  platform::File probe = run.plat.OpenForReading(name);
  if (probe != platform::kNoFile) {
    Check(run, run.plat.Close(probe));
    run.activityLog = run.plat.Open(name);
    if (run.activityLog == platform::kNoFile) run::ShowUsage(run);
    PositionForAppending(run);
    return;
  }
  // Only a log that is not there is created: one that exists but cannot be read is
  // never replaced, so its old lines are not lost.
  if (run.plat.LastError().code != ENOENT) run::ShowUsage(run);
  run.activityLog = run.plat.Create(name);
  if (run.activityLog == platform::kNoFile) run::ShowUsage(run);
  WriteHeader(run);
}

std::string DeratingLine(const platform::DateTime& date, const platform::DateTime& time,
                         std::int32_t userNumber, std::string_view name) {
  std::string number = std::to_string(userNumber);
  std::string line = "> ";
  line += DateDDMonYY(date);
  line += ' ';
  line += TimeHHMMSS(time);
  line += "  User ";
  if (number.size() < 4) line.append(4 - number.size(), ' ');
  line += number;
  line += " :- ";
  line += name;
  line += " has been de-rated.";
  return line;
}

void LogDerating(run::Run& run, std::int32_t userNumber, std::string_view name) {
  platform::DateTime date = run.plat.Now();
  platform::DateTime time = run.plat.Now();
  WriteText(run, DeratingLine(date, time, userNumber, name) + std::string(kLineEnd));
}

void CloseActivityLog(run::Run& run) {
  if (run.activityLog == platform::kNoFile) return;
  Check(run, run.plat.Sync(run.activityLog));
  Check(run, run.plat.Close(run.activityLog));
  run.activityLog = platform::kNoFile;
}

}  // namespace output
