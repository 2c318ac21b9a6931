// Terminal output of the console (placeholder until the terminal renderer lands).
#include "platform/console.h"
#include "platform/render.h"

namespace platform {

void Console::TerminalWrite(std::string_view) {}
void Console::TerminalLineEnd() {}
void Console::TerminalMoveTo() {}
void Console::TerminalAttribute() {}
void Console::TerminalFlush(bool) {}
void Console::TerminalCursor() {}
void Console::TerminalFinish() {}

}  // namespace platform
