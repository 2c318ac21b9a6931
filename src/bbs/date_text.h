// The fixed-form date and time texts of the message headers, notices and the log.
#pragma once

#include <string>

#include "platform/platform.h"

namespace bbs {

std::string TimeHHMM(const platform::DateTime& t);     // "09:05"
std::string DateMMDDYY(const platform::DateTime& t);   // "03-07-90"
std::string DateDDMonYY(const platform::DateTime& t);  // "07-Mar-90"
std::string TimeHHMMSS(const platform::DateTime& t);   // "09:05:03"

}  // namespace bbs
