/*
 * Turns host failures, paths and dates into text for the operator. The overloads without an Error
 * pass on fs.LastError(), so another failing file call in between would change the reason told.
 * NotWritableText hands the kinds that need no system reason to NotOpenedText, and both otherwise
 * take their reason from ErrorReasonText.
 */
#include "platform/host_text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace platform {

// The host's own text where it numbers failures otherwise than errno.
std::string ErrorReasonText(const Error& error) {
  if (!error.hostText.empty()) return error.hostText;
  return std::strerror(error.code != 0 ? error.code : EIO);
}

bool IsControl(unsigned char ch) { return (ch < 0x20 && ch != '\t') || ch == 0x7F; }

std::string WithoutControls(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (IsControl(static_cast<unsigned char>(c))) c = '?';
  return out;
}

std::string Printable(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto ch = static_cast<unsigned char>(text[i]);
    // A last byte has 0 as its follower, so a lone 0xC2 at the end is kept.
    auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    // UTF-8 writes U+0080 to U+009F as C2 80 to C2 9F: C2 9B becomes a single "?", while C2 A9
    // passes whole, its second byte in the next round.
    bool c1 = ch == 0xC2 && next >= 0x80 && next <= 0x9F;
    if (c1) ++i;
    out += IsControl(ch) || c1 ? '?' : static_cast<char>(ch);
  }
  return out;
}

std::string NotOpenedText(Files& fs, std::string_view dosName) { return NotOpenedText(fs, fs.LastError(), dosName); }

std::string NotOpenedText(Files& fs, const Error& error, std::string_view dosName) {
  std::string text = fs.HostPath(dosName);
  // After a change of user, a refusal may be that user's and not the file's.
  const std::string runsAs = fs.RunsAs();
  const std::string as = runsAs.empty() ? "" : " (Tolvane runs as " + runsAs + ")";
  // The kind is asked before the system's text: on POSIX a read-only file carries EACCES, which
  // would read like any refused access.
  if (error.Is(ErrorKind::kNotRegular)) return text + " is not a regular file";
  if (error.Is(ErrorKind::kReadOnly)) return text + " is read-only";
  if (error.Is(ErrorKind::kNotFound)) return text + " does not exist" + as;
  return text + " cannot be opened (" + ErrorReasonText(error) + ")" + as;
}

std::string ErrorNumberText(const Error& error) {
  // Code 0 is told as 1, the number ExitCodeOfFailure ends with.
  const int code = error.code != 0 ? error.code : 1;
  const std::string text = error.hostText.empty() ? std::string(std::strerror(code)) : error.hostText;
  return "error " + std::to_string(code) + " (" + Printable(text) + ")";
}

std::string NotWritableText(Files& fs, std::string_view dosName) { return NotWritableText(fs, fs.LastError(), dosName); }

std::string NotWritableText(Files& fs, const Error& error, std::string_view dosName) {
  if (error.Is(ErrorKind::kNotRegular) || error.Is(ErrorKind::kReadOnly)) return NotOpenedText(fs, error, dosName);
  const std::string reason = " (" + ErrorReasonText(error) + ")";
  // Compared as text with the word the host put into the error, so the two spellings must stay the
  // same.
  if (error.operation == "creating") return "cannot create " + fs.HostPath(dosName) + reason;
  return "cannot open " + fs.HostPath(dosName) + reason;
}

std::string DateTimeText(const DateTime& t) {
  char text[32];
  // A four-digit year needs 19 characters and the NUL; snprintf would cut a longer text to fit.
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  return text;
}

bool WriteNote(Environment& env, std::string_view text) {
  return env.WriteErrorLine("Tolvane: " + Printable(text));
}

}  // namespace platform
