// The POSIX implementation of the platform seam.
#pragma once

#include <memory>

#include "platform/platform.h"

namespace platform {

// Starts the console (terminal modes, signal handlers that restore the terminal and end
// the process with 255) and returns the platform. Destroying it restores the terminal.
std::unique_ptr<Platform> StartPosixPlatform();

}  // namespace platform
