// The preparation of notices (board check, base, templates) and the posting of one.
#include "notices/templates.h"

#include <array>
#include <cerrno>

#include "notices/message_base.h"
#include "run/report.h"

namespace notices {
namespace {

using run::Run;

constexpr std::size_t kBoardRecordSize = 128;
constexpr std::size_t kBoardTypeOffset = 41;
constexpr std::int64_t kTemplateLimit = 4096;

[[noreturn]] void ReportNoBoardFile(Run& run) {
  run::ReportAndExit(run, 10,
                     {{" Error; Cannot find file MESSAGES.RA"},
                      {" Use /O option on command line to overide"}},
                     run::Closing::kUserFile);
}

[[noreturn]] void ReportNonLocalBoard(Run& run) {
  run::ReportAndExit(run, 8,
                     {{" Error; Trying to use a Non-Local Message Board!"},
                      {" Tolvane is forced to place the warning messages",
                       " in a LOCAL message board, not an Echo or NET", " message area."},
                      {" Omit the /Mx option to disable this feature"}},
                     run::Closing::kUserFile);
}

[[noreturn]] void ReportTemplateTooLong(Run& run) {
  run::ReportAndExit(run, 11,
                     {{" Error; Supplied Template File Too Long!"},
                      {" Tolvane has set a file length limit of 4k to",
                       " these files.  Please make sure that TOLVANEW.TPL",
                       " and TOLVANEC.TPL template files, in the TXTFILE",
                       " area do not exceed this maximum length."}},
                     run::Closing::kUserFile);
}

// A board with no whole record in MESSAGES.RA counts as a board that is not local.
void CheckBoardIsLocal(Run& run) {
  platform::File boards = run.plat.Open(run.bbsDirectory + "Messages.ra");
  if (boards == platform::kNoFile) ReportNoBoardFile(run);
  std::array<std::uint8_t, kBoardRecordSize> record{};
  if (!run.plat.Seek(boards, static_cast<std::int64_t>(run.options.boardNo - 1) * kBoardRecordSize))
    run::FailUnexpected(run);
  long n = run.plat.Read(boards, record);
  if (n < 0) run::FailUnexpected(run);
  if (!run.plat.Close(boards)) run::FailUnexpected(run);
  if (static_cast<std::size_t>(n) < kBoardRecordSize || record[kBoardTypeOffset] != 0)
    ReportNonLocalBoard(run);
}

// Loads one template; a template that cannot be opened switches notices off.
void LoadTemplate(Run& run, std::string_view fileName, std::vector<std::uint8_t>& into) {
  std::string dosName = run.config.textFilesPath + std::string(fileName);
  platform::File file = run.plat.Open(dosName);
  if (file == platform::kNoFile) {
    run.options.boardNo = 0;
    return;
  }
  std::int64_t size = run.plat.Size(file);
  if (size < 0) run::FailUnexpected(run);
  if (size > kTemplateLimit) ReportTemplateTooLong(run);
  into.assign(static_cast<std::size_t>(size), 0);
  long n = run.plat.Read(file, into);
  if (n < 0) run::FailUnexpected(run);
  if (n != size) run::FailUnexpected(run, platform::Error{EIO, "reading", dosName});
  if (!run.plat.Close(file)) run::FailUnexpected(run);
}

}  // namespace

void PrepareNotices(Run& run) {
  run.warningTemplate.clear();
  run.reducedTemplate.clear();
  CheckBoardIsLocal(run);
  OpenMessageBase(run);
  bool mailShot = run.options.mailShot;
  LoadTemplate(run, mailShot ? "Tolvanem.tpl" : "Tolvanew.tpl", run.warningTemplate);
  if (!mailShot) LoadTemplate(run, "Tolvaner.tpl", run.reducedTemplate);
}

void PostNotice(Run& run, accounting::NoticeKind kind, const bbs::UserRecord& record) {
  const std::vector<std::uint8_t>& templateBytes =
      kind == accounting::NoticeKind::kWarning ? run.warningTemplate : run.reducedTemplate;
  ExpandedNotice notice =
      ExpandNotice(templateBytes, DefaultSubject(kind, run.options.mailShot), record, run.config,
                   [&run] { return run.plat.Now(); });
  AppendMessage(run, notice.body, record.name, run.config.sysopName, notice.subject,
                run.options.boardNo);
}

}  // namespace notices
