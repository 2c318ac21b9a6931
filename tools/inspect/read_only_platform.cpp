/*
 * Diverts console output into a string and turns a refused operation into a read-only-medium
 * error, which LastError() returns until the next tracked call clears it.
 */
#include "read_only_platform.h"

namespace inspect {

ReadOnlyPlatform::ReadOnlyPlatform(platform::Platform& real)
    : real_(real),
      console_(
          [this](std::string_view bytes) {
            consoleText_.append(bytes);
            return true;
          },
          nullptr) {}

bool ReadOnlyPlatform::Refuse(const char* operation, std::string_view dosName) {
  error_ = platform::ErrorOf(platform::ErrorKind::kReadOnlyMedium, operation, std::string(dosName));
  ownError_ = true;
  return false;
}

}  // namespace inspect
