// The activity log: one dated line for every de-rated user.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "run/run.h"

namespace output {

// Opens run.logFileName for appending (cutting a trailing end-of-file mark), or creates
// it with its header; the usage screen when neither works.
void OpenActivityLog(run::Run& run);
// Appends "> date time  User nnnn :- name has been de-rated." with CR LF.
void LogDerating(run::Run& run, std::int32_t userNumber, std::string_view name);
void CloseActivityLog(run::Run& run);
// The de-rating line without its line end.
std::string DeratingLine(const platform::DateTime& date, const platform::DateTime& time,
                         std::int32_t userNumber, std::string_view name);

}  // namespace output
