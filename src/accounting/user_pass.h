// The user files during the run and the pass over them.
#pragma once

#include <string>
#include <string_view>

#include "run/run.h"

namespace accounting {

// msgBasePath + the file name ("USERS.BBS", "USERS.$$$", "USERS.OLD").
std::string UserFileName(const run::Run& run, std::string_view fileName);

// Opens msgBasePath + "USERS.BBS"; ends the run with the report for 3.
void OpenUserFile(run::Run& run);
// Creates msgBasePath + "USERS.$$$" empty.
void CreateNewUserFile(run::Run& run);
// Closes both user files and deletes USERS.$$$.
void DiscardNewUserFile(run::Run& run);
// Reads every record, applies the rules, writes every record to USERS.$$$. Returns at
// the end of the file; ends the run with 5 on Ctrl-C or Esc.
void RunUserPass(run::Run& run);
// 2000 Hz for 20 ms, then 600 Hz for 60 ms.
void DeratingBeep(run::Run& run);

}  // namespace accounting
