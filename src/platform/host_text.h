// Texts for the operator about the host: what a night looked for and why it was not
// there, for the lines on standard error that follow a report.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace platform {

// Whether a byte of a text from the BBS's files is a control: C0 but TAB, and DEL.
bool IsControl(unsigned char ch);
// The text with each control byte (IsControl) as "?", every other byte as it was: what
// a name or path from the BBS's files may carry into the activity log, one line each.
std::string WithoutControls(std::string_view text);
// The same for standard error, C1 controls in UTF-8 as "?" too, so that a path from
// CONFIG.RA never reaches the terminal as a control and stays one line.
std::string Printable(std::string_view text);

// The host path of a DOS name that could not be opened and why, from LastError(): "PATH
// does not exist", "PATH is read-only", "PATH is not a regular file", or the system's
// reason. Call it right after the failed open.
std::string NotOpenedText(Files& fs, std::string_view dosName);
// The same for the error the open failed with.
std::string NotOpenedText(Files& fs, const Error& error, std::string_view dosName);

// The same for a file the night must write: "cannot create PATH (reason)" or "cannot
// open PATH (reason)" where the system refused it.
std::string NotWritableText(Files& fs, std::string_view dosName);
std::string NotWritableText(Files& fs, const Error& error, std::string_view dosName);

// The system's text for the failure: "No space left on device".
std::string ErrorReasonText(const Error& error);
// "error 28 (No space left on device)": the host's number for the failure and its text.
std::string ErrorNumberText(const Error& error);

// A date and time as "1990-03-07 09:05:03".
std::string DateTimeText(const DateTime& t);

// Writes "Tolvane: TEXT" (made printable) as one line on standard error.
bool WriteNote(Environment& env, std::string_view text);

}  // namespace platform
