// The usage screen: 23 lines at the cursor, the options in high intensity and their
// explanations in low intensity. No banner, no beep, nothing to close.
#include <string>
#include <string_view>

#include "run/command_line.h"
#include "bbs/program_texts.h"

namespace run {
namespace {

// Printed in array order after the nine lines WriteUsage writes itself: 9 + 14 entries = 23 lines,
// so a new entry lengthens the screen.
constexpr std::string_view kExplanations[] = {
    "      Group = Flag group A..D",
    "      Bit   = Flag bit   1..8",
    "      /E    = Account enabled flag, this must be set for an accountable user",
    "      /W    = Warning flag based on /D[Days] left - Tolvane Adjusted",
    "      /L    = Security level lowered flag         - Tolvane Adjusted",
    "      /C    = Cut off security level, max. level Tolvane will have effect",
    "      /R    = New reduced security level after expiry of credits",
    "      /D    = The number of credits/days before the warning flag is activated",
    "      /G    = Use an alternative log file (Default = Tolvane.log)",
    "      /B    = Use BIOS instead of direct video writes",
    "      /O    = Override the over-run protection",
    "      /Q    = Run in Quiet mode, no screen updates",
    "      /M    = Message Board No. where the warning messages are placed (Local)",
    "      /N    = Non-Colour, Monochrome mode",
};

void Line(platform::Console& console, std::string_view text) {
  console.Write(text);
  console.LineEnd();
}

}  // namespace

bool WriteUsage(platform::Console& console) {
  std::string banner;
  // One line holds all four texts; unlike the report banner it also carries the contact text.
  banner.append(bbs::kReportMarker).append(bbs::kTitleText).append(bbs::kVersionText).append(bbs::kContactText);
  Line(console, banner);
  Line(console, "");
  console.HighIntensity();
  Line(console, "  Tolvane /E[Group],[Bit] /W[Group],[Bit] /L[Group],[Bit]");
  Line(console, "          /C[Cut_off_security_level] /R[Reduced_security_level]");
  Line(console, "          /D[Days] /G[Log_name] /M[Message_board] /B /O /Q /N");
  console.NormalIntensity();
  Line(console, "");
  // No line end here: the label and its example share a row, and the intensity changes between
  // them.
  console.Write("Account  Mode - ");
  console.HighIntensity();
  // Read with the explanations below: enabled flag A1, warning flag A2, lowered flag A3, cut-off
  // level 20, reduced level 5, warning at 10 days, log cutoff.log, board 2.
  Line(console, "Tolvane /EA,1 /WA,2 /LA,3 /C20 /R5 /D10 /Gcutoff.log /M2");
  console.LowIntensity();
  console.Write("MailShot Mode - ");
  console.HighIntensity();
  Line(console, "Tolvane /EA,1 /C20 /M2");
  // Set once for everything that follows, so the explanations need no switch of their own.
  console.LowIntensity();
  Line(console, "");
  for (std::string_view text : kExplanations) Line(console, text);
  // The single check for the whole screen; Line ignores failures.
  return console.Failure() == 0;
}

}  // namespace run
