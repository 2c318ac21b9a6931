// The inspector's commands. Each reads what it needs, writes its answer to `out` and
// returns the exit code; a Failure (bbs_files.h) ends it with a message through End().
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace inspect {

struct Context {
  platform::Platform& plat;
  std::vector<std::string> args;  // the command's own arguments, --json removed
  bool json = false;
  std::ostream& out;
  // Standard output's terminal, for colour; null for a pipe, a file or TERM=dumb.
  const platform::TermCaps* terminal = nullptr;
};

struct Failure;
// Ends a command with the failure: its message on standard error after what the command
// wrote, and its exit code.
int End(Context& context, const Failure& failure);

int UsersCommand(Context& context);      // one line per user record
int MessagesCommand(Context& context);   // the Hudson base, --text for the bodies
int PreviewCommand(Context& context);    // what a run with these options would do
int ChangesCommand(Context& context);    // USERS.OLD against USERS.BBS
int TemplatesCommand(Context& context);  // each template expanded for one user
int LogCommand(Context& context);        // the activity log
int ForecastCommand(Context& context);   // who is warned and de-rated in the coming nights

}  // namespace inspect
