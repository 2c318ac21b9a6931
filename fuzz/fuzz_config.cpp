// A whole night over an arbitrary CONFIG.RA: its paths, names and address reach the
// BBS location, the status screen, the notices and the message headers.
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "bbs/bbs_location.h"
#include "run/night.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  testing_support::FakePlatform plat;
  fuzzing::PutSampleBbs(plat);
  plat.Put(std::string(fuzzing::kBbsDir) + "CONFIG.RA", fuzzing::Bytes(data, data + size));
  const fuzzing::Bytes users = plat.Data(std::string(fuzzing::kMsgBase) + "USERS.BBS");
  int code = run::RunProgram(plat, {"/EA,1", "/WA,2", "/LA,3", "/M1", "/D21"});
  if (code != 0) return 0;
  // The message base path as the night read it from CONFIG.RA.
  platform::Result<bbs::BbsLocation> where = bbs::LoadSystemConfig(plat);
  fuzzing::Require(where.Ok(), "CONFIG.RA still reads after a good run");
  const std::string msgBasePath = where.Value().config.msgBasePath;
  // Only a message base left open when a missing template switched notices off.
  for (const auto& [handle, open] : plat.open)
    fuzzing::Require(open.key.rfind(testing_support::FakePlatform::Key(msgBasePath) + "MSG", 0) == 0,
                     "a good run leaves no user file, log or template open");
  fuzzing::Require(plat.Exists(msgBasePath + "USERS.OLD") &&
                       plat.Data(msgBasePath + "USERS.OLD") == users,
                   "USERS.OLD holds the user file the run started from");
  return 0;
}
