// The notice templates and the posting of notices built from them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bbs/system_config.h"
#include "bbs/user_record.h"
#include "notices/message_base.h"
#include "platform/ending.h"
#include "platform/platform.h"

namespace notices {

// Which template a notice is built from: the warning (in MailShot mode the MailShot
// template) or the reduced-access one.
enum class Template { kWarning, kReduced };

// One notice as the template expands for a record.
struct ExpandedNotice {
  std::vector<std::uint8_t> body;             // closing tear line included, at most 8192 bytes
  std::string subject;                        // the kind's default unless ^K S set one
  std::vector<std::size_t> unknownCodeOffsets;  // offsets of code bytes the tables do not list
};

// The default subject of a notice in the given mode.
std::string_view DefaultSubject(Template kind, bool mailShot);

// Expands a template for the record; `clock` is read afresh for each time or date code.
ExpandedNotice ExpandNotice(std::span<const std::uint8_t> templateBytes,
                            std::string_view defaultSubject, const bbs::UserRecord& record,
                            const bbs::SystemConfig& config,
                            const std::function<platform::DateTime()>& clock);

// The notices of one night: the board, the templates and the message base they go to.
class Notices {
 public:
  Notices(platform::Files& fs, platform::Clock& clock, platform::Controls& controls, platform::Environment& env,
          const bbs::SystemConfig& config, std::string bbsDirectory, std::uint8_t board, bool mailShot);

  // Checks the board in MESSAGES.RA (10, 8), opens the message base (9, 13) and loads
  // the templates (11). A template that cannot be read switches notices off: On() is
  // then false, with the base left open.
  platform::Stop Prepare();
  bool On() const { return on_; }
  // Expands the template for the record and appends it to the board.
  platform::Stop Post(Template kind, const bbs::UserRecord& record);
  const std::vector<std::uint8_t>& TemplateBytes(Template kind) const {
    return kind == Template::kWarning ? warning_ : reduced_;
  }
  MessageBase& Base() { return base_; }

 private:
  platform::Stop CheckBoardIsLocal();
  platform::Stop LoadTemplate(std::string_view fileName, std::vector<std::uint8_t>& into);

  platform::Files& fs_;
  platform::Clock& clock_;
  platform::Environment& env_;
  const bbs::SystemConfig& config_;
  std::string bbsDirectory_;
  std::uint8_t board_;
  bool mailShot_;
  bool on_ = true;
  MessageBase base_;
  std::vector<std::uint8_t> warning_, reduced_;
};

}  // namespace notices
