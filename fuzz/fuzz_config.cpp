// A whole night over an arbitrary CONFIG.RA: its paths, names and address reach the
// BBS location, the status screen, the notices and the message headers.
#include <string>
#include <vector>

#include "bbs/bbs_location.h"
#include "fuzz_support.h"
#include "run/command_line.h"
#include "run/night.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  testing_support::FakePlatform plat;
  // The rest of the BBS is of the generation the size of CONFIG.RA shows.
  fuzzing::PutSampleBbs(plat, bbs::GenerationOfConfig(size));
  plat.Put(std::string(fuzzing::kBbsDir) + "CONFIG.RA", fuzzing::Bytes(data, data + size));
  const fuzzing::Bytes users = plat.Data(std::string(fuzzing::kMsgBase) + "USERS.BBS");
  // The program's stages, with the night kept to see what it leaves open before its
  // owners release their files.
  plat.TheConsole().SetDirectVideo(false);
  platform::Result<accounting::AccountOptions> options =
      run::ReadCommandLine({"/EA,1", "/WA,2", "/LA,3", "/M1", "/D21"});
  fuzzing::Require(options.Ok(), "the night's command line is valid");
  platform::Result<bbs::BbsLocation> where = bbs::LoadSystemConfig(plat, plat);
  if (!where.Ok()) return 0;
  run::Night night(plat, run::NightPlan{options.Value(), where.Value().bbsDirectory,
                                        where.Value().config});
  if (night.Run() != 0) return 0;
  const std::string& msgBasePath = night.Plan().config.msgBasePath;
  // Only the state file, locked until the process ends, and a message base left open
  // when a missing template switched notices off.
  const std::string stateFile =
      testing_support::FakePlatform::Key(night.Plan().bbsDirectory + "Tolvane.dat");
  for (const auto& [handle, open] : plat.open)
    fuzzing::Require(open.key == stateFile ||
                         open.key.rfind(testing_support::FakePlatform::Key(msgBasePath) + "MSG", 0) == 0,
                     "a good run leaves no user file, log or template open");
  fuzzing::Require(plat.Exists(msgBasePath + "USERS.OLD") &&
                       plat.Data(msgBasePath + "USERS.OLD") == users,
                   "USERS.OLD holds the user file the run started from");
  return 0;
}
