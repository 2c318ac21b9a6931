// `messages`: the Hudson message base, one line per message.
#include "bbs_files.h"
#include "commands.h"

namespace inspect {

int MessagesCommand(Context&) { throw Failure(kExitUsage, "messages: not available yet"); }

}  // namespace inspect
