// Template expansion: ^F codes insert fields of the user record, ^K codes the system's
// texts, the clock and the subject; every notice ends with the tear line.
#include <algorithm>
#include <optional>
#include <string>

#include "bbs/date_text.h"
#include "platform/dos_path.h"
#include "notices/templates.h"
#include "bbs/program_texts.h"

namespace notices {
namespace {

constexpr std::uint8_t kCtrlF = 6;
constexpr std::uint8_t kCtrlK = 11;
constexpr std::uint8_t kCtrlZ = 26;
constexpr std::uint8_t kCr = 13;
constexpr std::uint8_t kLf = 10;

constexpr std::size_t kBodyLimit = 8192;
constexpr std::size_t kInsertLimit = 79;
constexpr std::size_t kSubjectCut = 69;  // a ^K S subject of 70 or more keeps this many

std::string ClosingLines() {
  std::string closing = "\r\r--- Tolvane ";
  closing.append(bbs::kVersionText);
  closing.push_back('\r');
  return closing;
}

std::string FirstWord(const std::string& name) {
  std::size_t space = name.find(' ');
  return space == std::string::npos ? std::string() : name.substr(0, space);
}

// The text of a ^F code, or nothing for a letter the table does not list.
std::optional<std::string> UserText(char letter, const bbs::UserRecord& r) {
  switch (letter) {
    case 'A': return r.name;
    case 'B': return r.city;
    case 'F': return r.lastDate;
    case 'G': return r.lastTime;
    case 'L': return std::to_string(r.credit);
    case 'M': return std::to_string(r.msgsPosted);
    case 'N': return std::to_string(r.lastRead);
    case 'O': return std::to_string(r.security);
    case 'P': return std::to_string(r.timesCalled);
    case 'Q': return std::to_string(r.uploads);
    case 'R': return std::to_string(r.uploadKb);
    case 'S': return std::to_string(r.downloads);
    case 'T': return std::to_string(r.downloadKb);
    case 'U': return std::to_string(r.elapsed);
    case 'V': return std::to_string(r.screenLength);
    case 'W': return FirstWord(r.name);
    default: return std::nullopt;
  }
}

// The text of a ^K code other than S, or nothing for a letter the table does not list.
std::optional<std::string> SystemText(char letter, const bbs::SystemConfig& c,
                                      const std::function<platform::DateTime()>& clock) {
  switch (letter) {
    case 'B': return c.systemName;
    case 'F': return FirstWord(c.sysopName);
    case 'I': return bbs::TimeHHMMSS(clock());
    case 'J': return bbs::DateDDMonYY(clock());
    case 'N': return c.sysopName;
    default: return std::nullopt;
  }
}

// Builds the body, keeping room for the closing lines at every step.
class BodyBuilder {
 public:
  explicit BodyBuilder(std::size_t room) : room_(room) {}
  void Add(std::uint8_t byte) {
    if (body_.size() < room_) body_.push_back(byte);
  }
  void Add(std::string_view text) {
    std::size_t n = std::min(text.size(), room_ - std::min(room_, body_.size()));
    body_.insert(body_.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
  }
  std::vector<std::uint8_t> Take() { return std::move(body_); }

 private:
  std::size_t room_;
  std::vector<std::uint8_t> body_;
};

}  // namespace

std::string_view DefaultSubject(Template kind, bool mailShot) {
  if (kind == Template::kWarning)
    return mailShot ? "Re: MailShot Message" : "Re: Subscription Renewal";
  return "Re: Access Level";
}

ExpandedNotice ExpandNotice(std::span<const std::uint8_t> t, std::string_view defaultSubject,
                            const bbs::UserRecord& record, const bbs::SystemConfig& config,
                            const std::function<platform::DateTime()>& clock) {
  const std::string closing = ClosingLines();
  ExpandedNotice notice;
  notice.subject = std::string(defaultSubject);
  BodyBuilder body(kBodyLimit - closing.size());

  std::size_t i = 0;
  while (i < t.size()) {
    std::uint8_t byte = t[i];
    if (byte == kCtrlZ) {
      ++i;
      continue;
    }
    if (byte != kCtrlF && byte != kCtrlK) {
      body.Add(byte);
      ++i;
      continue;
    }
    std::size_t codeAt = i;
    if (i + 1 >= t.size()) {
      // A code byte cut off by the end of the template yields nothing.
      notice.unknownCodeOffsets.push_back(codeAt);
      break;
    }
    char letter = platform::UpperAscii(static_cast<char>(t[i + 1]));
    i += 2;
    if (byte == kCtrlK && letter == 'S') {
      std::size_t end = i;
      while (end < t.size() && t[end] != kCr) ++end;
      std::size_t next = end;
      if (end < t.size()) {
        next = end + 1;
        if (next < t.size() && t[next] == kLf) ++next;
      } else {
        // The line runs to the end of the template: an end-of-file mark is not subject.
        while (end > i && t[end - 1] == kCtrlZ) --end;
      }
      std::size_t length = end - i;
      if (length > kSubjectCut) length = kSubjectCut;
      notice.subject.assign(reinterpret_cast<const char*>(t.data() + i), length);
      i = next;
      continue;
    }
    std::optional<std::string> text =
        byte == kCtrlF ? UserText(letter, record) : SystemText(letter, config, clock);
    if (!text) {
      notice.unknownCodeOffsets.push_back(codeAt);
      continue;
    }
    if (text->size() > kInsertLimit) text->resize(kInsertLimit);
    body.Add(*text);
  }

  notice.body = body.Take();
  notice.body.insert(notice.body.end(), closing.begin(), closing.end());
  return notice;
}

}  // namespace notices
