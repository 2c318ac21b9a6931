// `templates`: each notice template expanded for one user, as tonight's notice would
// read, with every control code that inserts nothing listed by its offset.
#include <cstdio>

#include "accounting/account_rules.h"
#include "bbs_files.h"
#include "commands.h"
#include "notices/templates.h"
#include "output.h"
#include "run/command_line.h"

namespace inspect {

namespace {

// The kind alone does not identify a file: kWarning appears both for the warning notice and for
// the mail shot. The mailShot flag tells them apart when DefaultSubject() is asked for a subject.
struct TemplateFile {
  const char* name;
  notices::Template kind;
  bool mailShot;
  const char* use;
};

const TemplateFile kTemplates[] = {
    {"Tolvanew.tpl", notices::Template::kWarning, false, "warning notice"},
    {"Tolvaner.tpl", notices::Template::kReduced, false, "reduced-access notice"},
    {"Tolvanem.tpl", notices::Template::kWarning, true, "mail-shot notice"},
};

// Exceeding this limit adds a note and nothing more; the template is still expanded and shown. A
// file of exactly 4096 bytes gets no note. The note spells the number out, so change both
// together.
constexpr std::size_t kLongestTemplate = 4096;

// "^F X" for the code at offset; a letter that is no printable character in hex.
std::string CodeText(const Bytes& bytes, std::size_t offset) {
  // The offset must point at a control byte inside the file. Byte 6 is shown as ^F and whatever
  // else stands there as ^K, so the bytes 6, 'X' give "^F X".
  std::string text = bytes[offset] == 6 ? "^F " : "^K ";
  // A control byte that ends the file has no letter after it; without this test the next line
  // would read past the end.
  if (offset + 1 >= bytes.size()) return text + "(end of file)";
  std::uint8_t letter = bytes[offset + 1];
  // Codes 33 to 126 are shown as themselves. A space would be invisible in the report, so it comes
  // out as 0x20, and byte 26 as 0x1A.
  if (letter > 32 && letter < 127) return text + static_cast<char>(letter);
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%02X", letter);
  return text + hex;
}

// Without --user the choice is user 1, or user 0 when the file holds a single record. The count
// must not be zero, because the range message computes users - 1 on an unsigned type.
Outcome<std::size_t> ChooseUser(const std::vector<std::string>& args, std::size_t users) {
  // Numbered as the activity log numbers users: 0 is the system operator, 1 the first caller.
  std::size_t number = users >= 2 ? 1 : 0;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // The value is consumed together with the option, and the last of several --user options wins.
    // A --user with nothing after it fails this test and is reported as an unknown argument.
    if (args[i] == "--user" && i + 1 < args.size()) {
      std::optional<std::int32_t> n = run::ReadNumber(args[++i]);
      // The sign is tested before the cast: -1 as a std::size_t would be a huge number, and the
      // range message below would print that instead.
      if (!n || *n < 0) return Failure{kExitUsage, "templates: --user takes a user number from 0 (the system operator)"};
      number = static_cast<std::size_t>(*n);
    } else {
      return Failure{kExitUsage, "templates: unknown argument " + args[i] + " (use --user N)"};
    }
  }
  // Checked after the loop, once the final choice is known. With three records, 2 is the highest
  // number accepted and 3 is refused.
  if (number >= users)
    return Failure{kExitUsage, "templates: USERS.BBS holds users 0 to " + std::to_string(users - 1) + ", not " +
                                   std::to_string(number)};
  return number;
}

}  // namespace

// Configuration, user file and arguments are dealt with before the first output, so a mistake
// there yields an error and no half-written heading. A missing or overlong template is only noted
// and leaves the exit code at 0.
int TemplatesCommand(Context& context) {
  Outcome<Bbs> loaded = LoadBbs(context.plat);
  if (!loaded.Ok()) return End(context, loaded.TheFailure());
  Bbs& bbs = loaded.Value();
  Outcome<Bytes> usersBytes = ReadWhole(context.plat, bbs.config.msgBasePath + "USERS.BBS");
  if (!usersBytes.Ok()) return End(context, usersBytes.TheFailure());
  std::vector<bbs::UserRecord> users = DecodeUsers(usersBytes.Value(), bbs.Users());
  // Has to come before ChooseUser(), which relies on at least one record.
  if (users.empty()) return End(context, {kExitDamaged, "USERS.BBS: holds no whole user record"});
  Outcome<std::size_t> chosen = ChooseUser(context.args, users.size());
  if (!chosen.Ok()) return End(context, chosen.TheFailure());
  const std::size_t number = chosen.Value();
  const bbs::UserRecord& user = users[number];

  Json json(context.out);
  if (context.json) {
    json.BeginObject();
    json.Key("user");
    json.Value(Cell(static_cast<std::int64_t>(number)));
    json.Key("name");
    json.String(Shown(user.name));
    json.Key("templates");
    json.BeginArray();
  } else {
    context.out << "Templates expanded for user " << number << ", " << Shown(user.name) << "\n";
  }
  for (const TemplateFile& t : kTemplates) {
    const std::string fileName = bbs.config.textFilesPath + t.name;
    // Three results are possible: a failed read ends the command, an empty optional means the file
    // is absent, and otherwise the bytes are there, possibly none.
    Outcome<std::optional<Bytes>> read = ReadIfPresent(context.plat, fileName);
    if (!read.Ok()) return End(context, read.TheFailure());
    std::optional<Bytes>& bytes = read.Value();
    std::string note;
    if (!bytes)
      note = "missing: a run that needs it posts no notices";
    else if (bytes->size() > kLongestTemplate)
      note = "longer than 4096 bytes: a run that needs it ends with exit code 11";
    // Stays empty for a missing file; both output branches below test bytes before they use the
    // notice.
    notices::ExpandedNotice notice;
    if (bytes)
      notice = notices::ExpandNotice(*bytes, notices::DefaultSubject(t.kind, t.mailShot), user, bbs.config,
                                     [&] { return context.plat.Now(); });
    std::string body(notice.body.begin(), notice.body.end());
    if (context.json) {
      json.BeginObject();
      json.Key("file");
      json.String(Shown(fileName));
      json.Key("use");
      json.String(t.use);
      json.Key("present");
      json.Value(Cell(bytes.has_value()));
      if (!note.empty()) {
        json.Key("note");
        json.String(note);
      }
      // An absent template has no size, subject, body or unknownCodes keys, so a reader of the
      // JSON must look at "present" first.
      if (bytes) {
        json.Key("size");
        json.Value(Cell(static_cast<std::int64_t>(bytes->size())));
        json.Key("subject");
        json.String(Shown(notice.subject));
        json.Key("body");
        json.String(ShownAsLines(body));
        json.Key("unknownCodes");
        json.BeginArray();
        for (std::size_t offset : notice.unknownCodeOffsets) {
          json.BeginObject();
          json.Key("offset");
          json.Value(Cell(static_cast<std::int64_t>(offset)));
          json.Key("code");
          // The offsets count bytes of the template file and not of the expanded body, hence the
          // lookup in *bytes.
          json.String(CodeText(*bytes, offset));
          json.EndObject();
        }
        json.EndArray();
      }
      json.EndObject();
      continue;
    }
    context.out << "\n== " << Shown(fileName) << " (" << t.use << ")";
    if (bytes) context.out << ", " << bytes->size() << " bytes";
    context.out << "\n";
    if (!note.empty()) context.out << note << "\n";
    if (!bytes) continue;
    context.out << "Subject: " << Shown(notice.subject) << "\n" << ShownAsLines(body);
    // The test looks at the raw body, whose lines end in CR. A last line without one gets a
    // newline here, so that the report on control codes starts on its own line.
    if (!body.empty() && body.back() != '\r') context.out << "\n";
    if (notice.unknownCodeOffsets.empty()) {
      context.out << "No unknown control codes.\n";
    } else {
      context.out << "Unknown control codes (they insert nothing):\n";
      for (std::size_t offset : notice.unknownCodeOffsets)
        context.out << "  offset " << offset << ": " << CodeText(*bytes, offset) << "\n";
    }
  }
  if (context.json) {
    json.EndArray();
    json.EndObject();
  }
  return 0;
}

}  // namespace inspect
