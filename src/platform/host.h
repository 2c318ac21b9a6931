// The host the programs run on, chosen when they are built: the POSIX one or the
// Windows one. Entry points start it here and never name a host themselves.
#pragma once

#include <memory>

#include "platform/platform.h"
#include "platform/render.h"

namespace platform {

// Starts the host's console, keyboard and interrupt handling and returns the platform;
// destroying it gives the console back as it was.
std::unique_ptr<Platform> StartHostPlatform();

// The capabilities of standard output when it is a terminal that shows colours through
// control sequences, for output that is not drawn through the console; nullptr
// otherwise (a pipe, a file, a console drawn cell by cell).
std::unique_ptr<TermCaps> StandardOutputTerminal();

}  // namespace platform
