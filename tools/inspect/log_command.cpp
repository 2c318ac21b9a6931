// `log`: the activity log, one de-rating per line.
#include "bbs_files.h"
#include "commands.h"
#include "output.h"
#include "run/command_line.h"

namespace inspect {

int LogCommand(Context& context) {
  std::string logName = "Tolvane.log";
  // Arguments are taken in order, so the last /G name wins. A bare "/G" fails the size test and is
  // refused like any other unknown argument, and so is a name with a backslash or colon.
  // "/GNIGHT.LOG" gives "NIGHT.LOG".
  for (const std::string& arg : context.args) {
    if (arg.size() > 2 && arg[0] == '/' && (arg[1] == 'G' || arg[1] == 'g') &&
        arg.find_first_of("\\:") == std::string::npos)
      logName = arg.substr(2, 11);
    else
      return End(context, {kExitUsage, "log: unknown argument " + arg + " (use /G<log name>)"});
  }
  Outcome<Bbs> loaded = LoadBbs(context.plat);
  if (!loaded.Ok()) return End(context, loaded.TheFailure());
  Bbs& bbs = loaded.Value();
  const std::string fileName = bbs.bbsDirectory + logName;
  // An unreadable log and an absent one end differently: the first is a failure, the second an
  // empty optional. A log that exists but is empty is neither, and gives no lines.
  Outcome<std::optional<Bytes>> read = ReadIfPresent(context.plat, fileName);
  if (!read.Ok()) return End(context, read.TheFailure());
  std::optional<Bytes>& bytes = read.Value();
  if (!bytes) return End(context, {kExitMissing, fileName + ": no activity log yet"});
  std::string text(bytes->begin(), bytes->end());
  // The DOS end-of-file mark ends the text.
  if (std::size_t eof = text.find('\x1a'); eof != std::string::npos) text.resize(eof);
  // This follows the cut above, because the conversion would turn the end-of-file mark into a
  // visible "?".
  std::string lines = ShownAsLines(text);
  if (context.json) {
    Json json(context.out);
    json.BeginObject();
    json.Key("file");
    json.String(Shown(fileName));
    json.Key("lines");
    json.BeginArray();
    // Splits without making an extra entry for a final line end, yet keeps blank lines: "A\n\nB\n"
    // gives "A", "" and "B".
    std::size_t start = 0;
    while (start < lines.size()) {
      std::size_t end = lines.find('\n', start);
      if (end == std::string::npos) end = lines.size();
      json.String(std::string_view(lines).substr(start, end - start));
      start = end + 1;
    }
    json.EndArray();
    json.EndObject();
  } else {
    context.out << lines;
    if (!lines.empty() && lines.back() != '\n') context.out << '\n';
  }
  return 0;
}

}  // namespace inspect
