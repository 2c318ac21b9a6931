// A whole night over an arbitrary CONFIG.RA: its paths, names and address reach the
// BBS location, the status screen, the notices and the message headers.
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "run/run_program.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  testing_support::FakePlatform plat;
  fuzzing::PutSampleBbs(plat);
  plat.Put(std::string(fuzzing::kBbsDir) + "CONFIG.RA", fuzzing::Bytes(data, data + size));
  const fuzzing::Bytes users = plat.Data(std::string(fuzzing::kMsgBase) + "USERS.BBS");
  run::Run run(plat);
  int code = -1;
  fuzzing::Survives([&] { run::RunProgram(run, {"/EA,1", "/WA,2", "/LA,3", "/M1", "/D21"}); }, &code);
  if (code != 0) return 0;
  // Only a message base left open when a missing template switched notices off.
  for (const auto& [handle, open] : plat.open)
    fuzzing::Require(open.key.rfind(testing_support::FakePlatform::Key(run.config.msgBasePath) + "MSG", 0) == 0,
                     "a good run leaves no user file, log or template open");
  fuzzing::Require(plat.Exists(run.config.msgBasePath + "USERS.OLD") &&
                       plat.Data(run.config.msgBasePath + "USERS.OLD") == users,
                   "USERS.OLD holds the user file the run started from");
  return 0;
}
