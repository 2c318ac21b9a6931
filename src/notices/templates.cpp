// The preparation of notices (board check, base, templates) and the posting of one.
#include "notices/templates.h"

#include <array>
#include <vector>

#include "bbs/board_record.h"
#include "platform/host_text.h"
#include "platform/open_file.h"

namespace notices {
namespace {

// The limit is inclusive: a template of 4096 bytes loads, one of 4097 is refused.
constexpr std::int64_t kTemplateLimit = 4096;

// These endings are built from the name alone; each place that returns one sets errorLine, since
// only there the path, board or size is known.
platform::Ending NoBoardFile() { return platform::Ending::Report(platform::EndingName::kNoBoardFile); }
platform::Ending NonLocalBoard() { return platform::Ending::Report(platform::EndingName::kBoardNotLocal); }
platform::Ending TemplateTooLong() { return platform::Ending::Report(platform::EndingName::kTemplateTooLong); }

platform::Ending JamArea(int board, const std::string& hostPath) {
  platform::Ending ending = NonLocalBoard();
  ending.errorLine = "board " + std::to_string(board) + " in " + hostPath +
                     " is a JAM area, which has no Hudson board to post notices to";
  return ending;
}

}  // namespace

// Opens nothing; Prepare does. bbsDirectory is joined to the file name as it stands, so it must
// end with its separator.
Notices::Notices(platform::Files& fs, platform::Clock& clock, platform::Controls& controls,
                 platform::Environment& env, const bbs::SystemConfig& config, std::string bbsDirectory,
                 std::uint8_t board, bool mailShot)
    : fs_(fs),
      clock_(clock),
      env_(env),
      config_(config),
      bbsDirectory_(std::move(bbsDirectory)),
      board_(board),
      mailShot_(mailShot),
      base_(fs, clock, controls, env, config) {}

// Board n as the generation's board records find it; a board MESSAGES.RA does not hold
// counts as a board that is not local.
platform::Stop Notices::CheckBoardIsLocal() {
  const std::string dosName = bbsDirectory_ + "Messages.ra";
  platform::Result<platform::OpenFile> boards = platform::OpenForUpdate(fs_, dosName);
  if (!boards.Ok()) {
    platform::Ending ending = NoBoardFile();
    ending.errorLine = platform::NotOpenedText(fs_, boards.TheEnding().error, dosName);
    return ending;
  }
  platform::Result<std::int64_t> size = boards.Value().Size();
  if (!size.Ok()) return size.TheEnding();
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size.Value()));
  platform::Result<std::size_t> n = boards.Value().Read(bytes);
  if (!n.Ok()) return n.TheEnding();
  if (platform::Stop stop = boards.Value().Close()) return stop;
  // Drops what a short read did not fill, so that the zeros of the buffer are not searched as
  // board records: 1000 bytes measured and 900 read leave 900.
  bytes.resize(n.Value());
  switch (bbs::FindBoard(bytes, board_, config_.generation)) {
    case bbs::BoardFound::kLocal: return std::nullopt;
    case bbs::BoardFound::kJamArea: return JamArea(board_, fs_.HostPath(dosName));
    case bbs::BoardFound::kNotLocal:
    case bbs::BoardFound::kNotFound: break;
  }
  platform::Ending ending = NonLocalBoard();
  ending.errorLine = "board " + std::to_string(board_) + " in " + fs_.HostPath(dosName) + " is " +
                     bbs::WhyNotLocal(bytes, board_, config_.generation) +
                     "; local boards: " + bbs::LocalBoardsText(bytes, config_.generation);
  return ending;
}

// Loads one template; a template that cannot be opened switches notices off.
platform::Stop Notices::LoadTemplate(std::string_view fileName, std::vector<std::uint8_t>& into) {
  std::string dosName = config_.textFilesPath + std::string(fileName);
  platform::Result<platform::OpenFile> opened = platform::OpenForUpdate(fs_, dosName);
  if (!opened.Ok()) {
    // Only a failed open is forgiven: the empty stop lets Prepare go on, with the template left
    // empty. A failure to measure, read or close still ends in a stop.
    on_ = false;
    platform::WriteNote(env_, platform::NotOpenedText(fs_, opened.TheEnding().error, dosName) + ": no notices tonight");
    return std::nullopt;
  }
  platform::OpenFile& file = opened.Value();
  platform::Result<std::int64_t> measured = file.Size();
  if (!measured.Ok()) return measured.TheEnding();
  const std::int64_t size = measured.Value();
  // Tested before the buffer is sized, so an oversized file is never loaded.
  if (size > kTemplateLimit) {
    platform::Ending ending = TemplateTooLong();
    ending.errorLine = fs_.HostPath(dosName) + " is " + std::to_string(size) + " bytes, more than " +
                        std::to_string(kTemplateLimit);
    return ending;
  }
  into.assign(static_cast<std::size_t>(size), 0);
  platform::Result<std::size_t> n = file.Read(into);
  if (!n.Ok()) return n.TheEnding();
  // Unlike the board file, a template read short is an error, since its text would go out cut off
  // in a notice.
  if (n.Value() != into.size())
    return platform::Ending::Failure(platform::ErrorOf(platform::ErrorKind::kCutShort, "reading", dosName));
  return file.Close();
}

// The board is checked before the base is opened, so a wrong board number is reported without
// touching the base. The templates come last: when one is missing, the base is already open and
// stays so.
platform::Stop Notices::Prepare() {
  warning_.clear();
  reduced_.clear();
  if (platform::Stop stop = CheckBoardIsLocal()) return stop;
  if (platform::Stop stop = base_.Open()) return stop;
  if (platform::Stop stop = LoadTemplate(mailShot_ ? "Tolvanem.tpl" : "Tolvanew.tpl", warning_))
    return stop;
  // A mail shot uses one template, so reduced_ stays empty for it.
  if (!mailShot_) return LoadTemplate("Tolvaner.tpl", reduced_);
  return std::nullopt;
}

// The notice is expanded in memory before Append takes the base lock, so other writers do not wait
// for it. The default subject holds unless the template sets its own, and the clock is read anew
// for each time or date code. on_ is not consulted here.
platform::Stop Notices::Post(Template kind, const bbs::UserRecord& record) {
  ExpandedNotice notice = ExpandNotice(TemplateBytes(kind), DefaultSubject(kind, mailShot_), record,
                                       config_, [this] { return clock_.Now(); });
  return base_.Append(notice.body, record.name, config_.sysopName, notice.subject, board_);
}

}  // namespace notices
