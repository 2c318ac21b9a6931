// tolvane-inspect: shows what Tolvane's nightly run did, or will do, to a BBS, without
// ever writing to it. It finds the BBS the way the run does (RA and the drive map) and
// opens every file for reading only.
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "bbs/program_texts.h"
#include "bbs_files.h"
#include "commands.h"
#include "platform/host_text.h"
#include "platform/open_file.h"
#include "platform/host.h"

namespace {

const char* const kUsage =
    "usage: tolvane-inspect COMMAND [--json] [ARGUMENTS]\n"
    "  users [/E<g>,<b>] [/C<level>]  every user record; with /E, whether it is accountable\n"
    "  messages [--text]              the messages of the Hudson base; --text adds the bodies\n"
    "  preview [--check] OPTIONS      what a run with the same OPTIONS would do, changing nothing;\n"
    "                                 --check ends with the exit code the run would end with\n"
    "  changes                        the users the last good run changed (USERS.OLD against USERS.BBS)\n"
    "  templates [--user N]           each notice template expanded for user N (default 2)\n"
    "  log [/G<name>]                 the activity log\n"
    "  forecast OPTIONS [--nights N]  who the coming N nights (default 31, at most 366) warn and\n"
    "                                 de-rate with the same OPTIONS, if no credit is renewed\n"
    "  --help, --version\n"
    "The BBS is found through RA and TOLVANE_DRIVE_<letter>, as for tolvane itself.\n"
    "Exit codes: 0 done, 1 bad command line, 2 a file is missing, 3 a file is damaged.\n";

// Names match exactly, case included. main calls this only after the platform has started and the
// change of owner has succeeded, so a failure there is reported before an unknown command is.
int Dispatch(const std::string& command, inspect::Context& context) {
  if (command == "users") return inspect::UsersCommand(context);
  if (command == "messages") return inspect::MessagesCommand(context);
  if (command == "preview") return inspect::PreviewCommand(context);
  if (command == "changes") return inspect::ChangesCommand(context);
  if (command == "templates") return inspect::TemplatesCommand(context);
  if (command == "log") return inspect::LogCommand(context);
  if (command == "forecast") return inspect::ForecastCommand(context);
  std::cerr << "tolvane-inspect: unknown command " << command << "\n" << kUsage;
  return inspect::kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // Help and version are answered before the platform starts, so they work on a machine with no
  // BBS. Only the first argument is looked at; a later "--help" is passed to the command.
  if (args.empty() || args[0] == "--help" || args[0] == "-h") {
    (args.empty() ? std::cerr : std::cout) << kUsage;
    // Usage that was asked for is a success on standard output; a missing command is an error on
    // standard error.
    return args.empty() ? inspect::kExitUsage : 0;
  }
  if (args[0] == "--version") {
    // Trailing blanks are dropped from the version text: for "AB  " the last other character is at
    // 1, so two characters are kept. A text of blanks only gives npos, and npos + 1 wraps to 0, an
    // empty string.
    std::string version(bbs::kVersionText);
    std::cout << "tolvane-inspect " << version.substr(0, version.find_last_not_of(' ') + 1) << "\n";
    return 0;
  }
  std::string command = args[0];
  bool json = false;
  std::vector<std::string> rest;
  // "--json" may stand anywhere after the command and is taken out here, so that commands which
  // refuse unknown arguments never see it. In front of the command it would itself be taken as the
  // command name.
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--json")
      json = true;
    else
      rest.push_back(args[i]);
  }
  std::unique_ptr<platform::Platform> plat = platform::StartHostPlatform();
  // Run as root, it reads the BBS as the BBS's owner, as the night does.
  if (std::optional<std::string> ra = plat->GetEnv("RA"); ra && !ra->empty()) {
    if (platform::Stop stop = platform::Checked(*plat, plat->RunAsOwnerOf(inspect::SystemDirectory(*ra)))) {
      const platform::Error& e = stop->error;
      std::cerr << "tolvane-inspect: " << platform::ErrorNumberText(e) << " " << e.operation << " "
                << platform::Printable(e.path) << "\n";
      return platform::ExitCodeOfFailure(e);
    }
  }
  const std::unique_ptr<platform::TermCaps> terminal = platform::StandardOutputTerminal();
  // The context gets only a bare pointer to the terminal data; the unique_ptr above keeps
  // ownership and has to outlive the dispatch.
  inspect::Context context{*plat, rest, json, std::cout, terminal.get()};
  const int code = Dispatch(command, context);
  std::cout.flush();
  // The platform is destroyed here, ahead of the locals declared after it, once the command's
  // output has been flushed. Nothing below may use it, which is why the exit code was saved first.
  plat.reset();
  return code;
}
