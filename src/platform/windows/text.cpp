/*
 * Converts text between UTF-8 and UTF-16 and turns Windows error codes into the program's Error
 * values. WindowsError builds an Error from a code, taking the kind from KindOf and the text from
 * SystemErrorText, which passes the system's wide text through Narrowed. ErrorOf starts from a
 * kind instead, picks a code that suits it and goes through WindowsError too. The functions share
 * no state.
 */
#include "platform/windows/text.h"

#include <windows.h>


namespace platform {

// The first call, without a buffer, returns the number of UTF-16 units and the second fills a
// string of that size: the two bytes of "é" give n = 1. The length is passed because a view need
// not end in a null. Empty input returns early, since the API rejects a length of 0.
std::wstring Widened(std::string_view utf8) {
  if (utf8.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::string Narrowed(std::wstring_view utf16) {
  if (utf16.empty()) return {};
  // For CP_UTF8 the last two arguments must be null, or the call fails.
  int n = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::string SystemErrorText(unsigned long code) {
  wchar_t* buffer = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address in buffer, hence the
  // cast and the LocalFree below. IGNORE_INSERTS leaves marks such as %1 alone, as no arguments
  // are given for them.
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                               FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK,
                           nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                           reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text = n > 0 ? Narrowed(std::wstring_view(buffer, n)) : std::string();
  if (buffer) LocalFree(buffer);
  // One line: the system ends its texts with a stop and blanks.
  while (!text.empty() && (text.back() == ' ' || text.back() == '.' || text.back() == '\r' || text.back() == '\n'))
    text.pop_back();
  return text.empty() ? "Windows error " + std::to_string(code) : text;
}

ErrorKind KindOf(unsigned long code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
      return ErrorKind::kNotFound;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      return ErrorKind::kDenied;
    case ERROR_WRITE_PROTECT:
      return ErrorKind::kReadOnlyMedium;
    case ERROR_LOCK_VIOLATION:
    case ERROR_LOCK_FAILED:
      return ErrorKind::kHeldByAnother;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return ErrorKind::kExists;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case kErrorDiskQuotaExceeded:
      return ErrorKind::kNoSpace;
    // Only the code is known here, not the call that failed, so these four read as kNoLinks
    // whatever the operation was.
    case ERROR_NOT_SAME_DEVICE:
    case ERROR_INVALID_FUNCTION:
    case ERROR_NOT_SUPPORTED:
    case ERROR_TOO_MANY_LINKS:
      return ErrorKind::kNoLinks;
    case ERROR_FILE_TOO_LARGE:
      return ErrorKind::kTooLarge;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ErrorKind::kNoMemory;
    default:
      return ErrorKind::kOther;
  }
}

Error WindowsError(unsigned long code, std::string operation, std::string path) {
  Error error{static_cast<int>(code), std::move(operation), std::move(path)};
  error.kind = KindOf(code);
  error.hostText = SystemErrorText(code);
  return error;
}

Error ErrorOf(ErrorKind kind, std::string operation, std::string path) {
  unsigned long code = ERROR_GEN_FAILURE;
  switch (kind) {
    case ErrorKind::kOther: case ErrorKind::kCutShort: code = ERROR_GEN_FAILURE; break;
    case ErrorKind::kNotFound: code = ERROR_FILE_NOT_FOUND; break;
    case ErrorKind::kExists: code = ERROR_FILE_EXISTS; break;
    case ErrorKind::kNoSpace: code = ERROR_DISK_FULL; break;
    case ErrorKind::kHeldByAnother: code = ERROR_LOCK_VIOLATION; break;
    case ErrorKind::kNoLinks: code = ERROR_NOT_SUPPORTED; break;
    case ErrorKind::kDenied: case ErrorKind::kReadOnly: case ErrorKind::kGroupNotKept: code = ERROR_ACCESS_DENIED; break;
    case ErrorKind::kReadOnlyMedium: code = ERROR_WRITE_PROTECT; break;
    case ErrorKind::kNotRegular: code = ERROR_INVALID_FUNCTION; break;
    case ErrorKind::kTooLarge: code = ERROR_FILE_TOO_LARGE; break;
    case ErrorKind::kNoMemory: code = ERROR_NOT_ENOUGH_MEMORY; break;
  }
  Error error = WindowsError(code, std::move(operation), std::move(path));
  // KindOf does not always lead back to the kind asked for: kNotRegular becomes
  // ERROR_INVALID_FUNCTION, which KindOf reads as kNoLinks. The caller's kind is therefore set
  // again, while the code and text stay those of the chosen code.
  error.kind = kind;
  return error;
}

}  // namespace platform
