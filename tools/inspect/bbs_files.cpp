/*
 * Finds the BBS from the RA variable, reads its files whole into memory and turns user file bytes
 * into records. LoadBbs comes first: it settles the system directory, reads CONFIG.RA and hands on
 * the generation that later picks the user codec. ReadIfPresent and ReadWhole share ReadOpened and
 * differ in what a file that cannot be opened means to them. Errors travel up as Failure values to
 * the command, where End prints them and gives the exit code.
 */
#include "bbs_files.h"

#include <iostream>

#include "commands.h"
#include "platform/host_text.h"
#include "platform/open_file.h"

namespace inspect {

int End(Context& context, const Failure& failure) {
  // Unflushed output could appear after the message when both streams go to the same place.
  context.out.flush();
  std::cerr << "tolvane-inspect: " << platform::Printable(failure.message) << "\n";
  return failure.exitCode;
}

std::string Reason(const platform::Error& e) {
  return platform::ErrorReasonText(e) + " (" + e.path + ")";
}

std::string BaseName(std::string_view dosName) {
  // The colon counts as a separator too, so "C:USERS.BBS" gives "USERS.BBS", as "C:\RA\USERS.BBS"
  // does.
  std::size_t cut = dosName.find_last_of("\\/:");
  return std::string(cut == std::string_view::npos ? dosName : dosName.substr(cut + 1));
}

namespace {

// The whole file (nothing when it cannot be opened, with why), or a Failure when a read fails.
Outcome<std::optional<Bytes>> ReadOpened(platform::Files& plat, const std::string& dosName, std::string* why) {
  platform::Result<platform::OpenFile> opened = platform::OpenToRead(plat, dosName);
  if (!opened.Ok()) {
    if (why) *why = Reason(opened.TheEnding().error);
    // A failed open is an Ok outcome holding an empty optional, whatever the cause, so callers
    // must test both layers.
    return std::optional<Bytes>();
  }
  platform::Result<Bytes> bytes = platform::ReadToEnd(opened.Value());
  if (!bytes.Ok()) {
    std::string reason = Reason(bytes.TheEnding().error);
    opened.Value().Close();
    return Failure{kExitMissing, dosName + ": cannot be read: " + reason};
  }
  opened.Value().Close();
  return std::optional<Bytes>(std::move(bytes.Value()));
}

}  // namespace

Outcome<std::optional<Bytes>> ReadIfPresent(platform::Files& plat, const std::string& dosName) {
  return ReadOpened(plat, dosName, nullptr);
}

Outcome<Bytes> ReadWhole(platform::Files& plat, const std::string& dosName) {
  std::string why;
  Outcome<std::optional<Bytes>> bytes = ReadOpened(plat, dosName, &why);
  if (!bytes.Ok()) return bytes.TheFailure();
  if (!bytes.Value()) return Failure{kExitMissing, dosName + ": cannot be opened: " + why};
  return std::move(*bytes.Value());
}

std::string SystemDirectory(const std::string& ra) {
  // As the run does it: at most 79 characters, a backslash added when there is room.
  std::string dir = ra.substr(0, 79);
  // Callers append file names directly: "C:\RA" becomes "C:\RA\", while a 79-character value keeps
  // its last character as it is.
  if (!dir.empty() && dir.back() != '\\' && dir.size() < 79) dir += '\\';
  return dir;
}

Outcome<Bbs> LoadBbs(platform::Platform& plat) {
  std::optional<std::string> ra = plat.GetEnv("RA");
  if (!ra || ra->empty())
    return Failure{kExitMissing, "RA is not set: set it to the BBS system directory, e.g. RA=C:\\RA"};
  std::string dir = SystemDirectory(*ra);
  // The whole file: its length tells the generation.
  Outcome<Bytes> image = ReadWhole(plat, dir + "CONFIG.RA");
  if (!image.Ok()) return image.TheFailure();
  // Bbs keeps a reference to the platform, which must outlive it.
  Bbs bbs{plat, dir, bbs::DecodeSystemConfig(image.Value())};
  // Still root: a link planted by another user could show root's files.
  auto directoryOf = [](const std::string& text) {
    std::size_t cut = text.find_last_of("\\/:");
    return cut == std::string::npos ? std::string() : text.substr(0, cut + 1);
  };
  const bbs::SystemPath system = bbs::SystemPathOf(bbs.config);
  // The directories come out of the configuration, so this check can only follow its decoding. An
  // unknown system path falls back to dir, already in the list.
  const std::string names[] = {dir, dir + "CONFIG.RA", directoryOf(bbs.config.msgBasePath),
                               directoryOf(bbs.config.textFilesPath), system.known ? directoryOf(system.path) : dir};
  if (std::string problem = plat.RootOnlyProblem(names); !problem.empty()) return Failure{kExitNotRootsAlone, problem};
  return bbs;
}

std::string UserFileProblem(const Bytes& bytes, std::string_view fileName, bbs::RaGeneration generation) {
  if (std::optional<bbs::UserFileMisfit> misfit = bbs::CheckUserFileFit(bytes.size(), generation))
    return std::string(fileName) + ": " + misfit->reason;
  const std::size_t size = bbs::UserRecordSizeOf(generation);
  // With 100-byte records, a 250-byte file would leave a tail of 50 bytes at offset 200.
  std::size_t tail = bytes.size() % size;
  if (tail == 0) return "";
  return std::string(fileName) + ": " + std::to_string(tail) + " bytes at offset " +
         std::to_string(bytes.size() - tail) + " are not a whole " + std::to_string(size) +
         "-byte record (the file holds " + std::to_string(bytes.size()) + " bytes)";
}

std::vector<bbs::UserRecord> DecodeUsers(const Bytes& bytes, const bbs::UserCodec& codec) {
  std::vector<bbs::UserRecord> users;
  // The division drops a partial record at the end, which UserFileProblem reports. A record's
  // place in the result is its place in the file, and the commands number users by it.
  const std::size_t size = codec.RecordSize(), whole = bytes.size() / size;
  users.reserve(whole);
  for (std::size_t i = 0; i < whole; ++i)
    users.push_back(codec.Decode(std::span<const std::uint8_t>(bytes).subspan(i * size, size)));
  return users;
}

}  // namespace inspect
