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
  run::Run run(plat);
  int code = -1;
  fuzzing::Survives([&] { run::RunProgram(run, {"/EA,1", "/WA,2", "/LA,3", "/M1", "/D21"}); }, &code);
  fuzzing::Require(plat.open.empty() || code != 0, "a good run leaves no file open");
  return 0;
}
