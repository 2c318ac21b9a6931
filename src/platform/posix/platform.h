// The POSIX implementation of the platform seam.
#pragma once

#include <memory>

#include "platform/platform.h"
#include "platform/render.h"

namespace platform {

// Starts the console (terminal modes, signal handlers that restore the terminal and end
// the process with 255, or give it back over a stop) and returns the platform. A terminal
// too small for the display is written to as without a terminal, after one line on
// standard error saying so; NO_COLOR set and not empty keeps colour off it. Destroying
// the platform restores the terminal.
std::unique_ptr<Platform> StartPosixPlatform();

// The capabilities of TERM when standard output is a terminal that can address the
// cursor, with its size and NO_COLOR; nullptr otherwise (the inspector's colours).
std::unique_ptr<TermCaps> LoadTerminalCaps();

}  // namespace platform
