// The POSIX implementation of the platform seam.
#pragma once

#include <memory>

#include "platform/platform.h"

namespace platform {

// Starts the console (terminal modes, signal handlers that restore the terminal and end
// the process with 255, or give it back over a stop) and returns the platform. A terminal
// too small for the display is written to as without a terminal, after one line on
// standard error saying so; NO_COLOR set and not empty keeps colour off it. Destroying
// the platform restores the terminal.
std::unique_ptr<Platform> StartPosixPlatform();

}  // namespace platform
