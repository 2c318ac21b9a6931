// The Windows implementation of the platform seam.
#pragma once

#include <memory>

#include "platform/platform.h"

namespace platform {

// Starts the console (keyboard modes, the control handler that restores the console and
// ends the process with 255) and returns the platform. A console too small for the
// display is written to as without a console, after one line on standard error saying
// so. Destroying the platform restores the console.
std::unique_ptr<Platform> StartWindowsPlatform();

}  // namespace platform
