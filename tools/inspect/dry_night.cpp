/*
 * Prepares a night on a read-only platform and turns the way it ended into a DryEnding that a
 * command can print. When preparation stops, the night is ended and the reason is cut out of the
 * console text; when it passes, the notice templates are looked for if the board has dropped out
 * of the plan. OptionsText is separate and only words the options.
 */
#include "dry_night.h"

#include <vector>

#include "bbs_files.h"
#include "flags.h"

namespace inspect {

namespace {

// The first line of a report the run's code wrote, without its marker.
std::string ReportReason(const std::string& console) {
  // Walks the text line by line and counts the lines that start with the marker. Without a second
  // one, the whole text is returned.
  std::size_t start = 0;
  int markerLines = 0;
  while (start < console.size()) {
    std::size_t end = console.find('\n', start);
    if (end == std::string::npos) end = console.size();
    std::string line = console.substr(start, end - start);
    // The banner's title line comes first; the error line after it.
    if (line.rfind("\u25a0", 0) == 0 && ++markerLines == 2) return line.substr(std::string("\u25a0 ").size());
    start = end + 1;
  }
  return console;
}

}  // namespace

Outcome<DryEnding> PrepareDryNight(run::Night& night, platform::ReadOnlyPlatform& readOnly, std::string& noticesOff) {
  // Read before Prepare, so that a board never given can be told from one that is 0 only after
  // preparation.
  const std::uint8_t board = night.Plan().options.boardNo;
  if (platform::Stop ending = night.Prepare(/*dryRun=*/true)) {
    const platform::EndingName name = ending->name;
    // End runs before the console text is read below, so what it writes there is included.
    const int code = night.End(ending);
    return DryEnding{name, code, ReportReason(readOnly.ConsoleText())};
  }
  const accounting::AccountOptions& o = night.Plan().options;
  if (board == 0) {
    noticesOff = "no message board given (/M)";
  } else if (o.boardNo == 0) {
    // MailShot needs one template, account mode two; the first one missing is named. The loop
    // looks only while noticesOff is empty, so callers must pass it in empty.
    std::vector<const char*> names{"Tolvanem.tpl"};
    if (!o.mailShot) names = {"Tolvanew.tpl", "Tolvaner.tpl"};
    for (const char* name : names)
      if (noticesOff.empty()) {
        Outcome<std::optional<Bytes>> read = ReadIfPresent(readOnly, night.Plan().config.textFilesPath + name);
        if (!read.Ok()) return read.TheFailure();
        if (!read.Value()) noticesOff = std::string(name) + " is missing";
      }
  }
  // With no name set, Runs() is true and the code is 0.
  return DryEnding{};
}

std::string OptionsText(const accounting::AccountOptions& o) {
  // MailShot mode skips the account settings and reads like "MailShot mode (enabled A,1, cut-off
  // 10)".
  std::string text = std::string(o.mailShot ? "MailShot" : "account") + " mode (enabled " + FlagName(o.enabledFlag);
  if (!o.mailShot)
    text += ", warning " + FlagName(o.warningFlag) + ", lowered " + FlagName(o.lowerFlag) + ", " +
            std::to_string(o.warnDays) + " warning days, reduced level " + std::to_string(o.reducedLevel);
  return text + ", cut-off " + std::to_string(o.cutoffLevel) + ")";
}

}  // namespace inspect
