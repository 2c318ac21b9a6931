/*
 * Captures console bytes in memory and records refusals, which LastError reports until a call
 * passes through Track.
 */
#include "platform/read_only_platform.h"

namespace platform {

ReadOnlyPlatform::ReadOnlyPlatform(Platform& real)
    : real_(real),
      console_(
          [this](std::string_view bytes) {
            // consoleText_ is declared before console_, so it outlives the callback appending to
            // it.
            consoleText_.append(bytes);
            return true;
          },
          nullptr) {}

bool ReadOnlyPlatform::Refuse(const char* operation, std::string_view dosName) {
  error_ = ErrorOf(ErrorKind::kReadOnlyMedium, operation, std::string(dosName));
  ownError_ = true;
  return false;
}

}  // namespace platform
