/*
 * Checks how the size of CONFIG.RA tells the two generations apart, and which sizes of user file
 * each generation accepts. The tests with made-up sizes need no files; the last one reads a real
 * CONFIG.RA and is skipped where there is none.
 */
#include "bbs/ra_generation.h"

#include <gtest/gtest.h>

#include "bbs/bytes.h"
#include "bbs/system_config.h"
#include "support/real_files.h"

namespace {

using bbs::RaGeneration;

TEST(RaGeneration, IsToldByTheSizeOfConfigRa) {
  EXPECT_EQ(bbs::GenerationOfConfig(0), RaGeneration::kRa1);
  EXPECT_EQ(bbs::GenerationOfConfig(3186), RaGeneration::kRa1);
  EXPECT_EQ(bbs::GenerationOfConfig(3191), RaGeneration::kRa1);
  EXPECT_EQ(bbs::GenerationOfConfig(6330), RaGeneration::kRa1);
  EXPECT_EQ(bbs::GenerationOfConfig(6331), RaGeneration::kRa2);
  EXPECT_EQ(bbs::GenerationOfConfig(7000), RaGeneration::kRa2);
}

TEST(RaGeneration, UserFileFitsTheGenerationOrIsRefused) {
  struct Case {
    const char* what;
    std::uint64_t size;
    RaGeneration generation;
    bool refused;
  };
  // 80264 is the smallest size both record lengths divide: 508 x 158 and 79 x 1016. The older
  // generation refuses a size only when it fits 1016 and not 158, so 514 bytes pass as a torn file
  // while 2032 are refused. The newer one refuses whatever is not a multiple of 1016.
  const Case cases[] = {
      {"1.x, an empty file", 0, RaGeneration::kRa1, false},
      {"1.x, whole 158-byte records", 158 * 3, RaGeneration::kRa1, false},
      {"1.x, a torn last record is carried as before", 158 * 3 + 40, RaGeneration::kRa1, false},
      {"1.x with 1016-byte records", 1016 * 2, RaGeneration::kRa1, true},
      {"1.x with one 1016-byte record", 1016, RaGeneration::kRa1, true},
      {"1.x, 80264 bytes fit both: taken as 1.x", 80264, RaGeneration::kRa1, false},
      {"2.x, an empty file", 0, RaGeneration::kRa2, false},
      {"2.x, whole 1016-byte records", 1016 * 3, RaGeneration::kRa2, false},
      {"2.x with 158-byte records", 158 * 3, RaGeneration::kRa2, true},
      {"2.x, a torn last record", 1016 * 3 + 1, RaGeneration::kRa2, true},
      {"2.x, 80264 bytes fit both: taken as 2.x", 80264, RaGeneration::kRa2, false},
      {"2.x, twice 80264 bytes", 2 * 80264, RaGeneration::kRa2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<bbs::UserFileMisfit> misfit = bbs::CheckUserFileFit(c.size, c.generation);
    ASSERT_EQ(misfit.has_value(), c.refused);
    // An accepted size gives no misfit, so there is no reason text to look at.
    if (!misfit) continue;
    EXPECT_EQ(misfit->size, c.size);
    EXPECT_EQ(misfit->generation, c.generation);
    // The reason must name both the size and the generation, since the two together explain the
    // refusal.
    EXPECT_NE(misfit->reason.find(std::to_string(c.size) + " bytes"), std::string::npos) << misfit->reason;
    EXPECT_NE(misfit->reason.find(bbs::GenerationName(c.generation)), std::string::npos) << misfit->reason;
  }
}

TEST(RaGeneration, TheRealConfigRaIsRa2AndRefuses158ByteRecords) {
  std::optional<testing_support::Bytes> config = testing_support::RealBbsFile("CONFIG.RA");
  if (!config) GTEST_SKIP() << testing_support::kNoRealFiles;
  bbs::SystemConfig c = bbs::DecodeSystemConfig(*config);
  // Its version word says 1.x; the size decides.
  EXPECT_EQ(bbs::GetU16le(*config, 0), 0x0110);
  EXPECT_EQ(c.generation, RaGeneration::kRa2);
  // 790 bytes are five whole 158-byte records, yet they do not divide by 1016, so this generation
  // refuses them.
  EXPECT_TRUE(bbs::CheckUserFileFit(158 * 5, c.generation).has_value());
  EXPECT_FALSE(bbs::CheckUserFileFit(1016 * 5, c.generation).has_value());
  EXPECT_EQ(bbs::SystemPathOf(c).path, "E:\\BBS\\");
  EXPECT_EQ(c.msgBasePath, "E:\\BBS\\MSG\\");
}

}  // namespace
