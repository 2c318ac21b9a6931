// Holding the interrupt over a section, as the fake platform shows it to the night's tests.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "support/fake_platform.h"

namespace platform {
namespace {

TEST(SignalHold, ASignalRaisedInsideActsAfterTheOutermostRelease) {
  testing_support::FakePlatform fake;
  fake.RaiseSignal(SIGHUP);  // no hold: at once
  {
    SignalHold outer(fake);
    {
      SignalHold inner(fake);
      fake.RaiseSignal(SIGTERM);
      fake.log.push_back("work");
    }
    fake.log.push_back("more work");
  }
  fake.log.push_back("after");
  EXPECT_EQ(fake.log, (std::vector<std::string>{"Signal 1", "HoldSignals", "HoldSignals", "work", "ReleaseSignals",
                                                "more work", "ReleaseSignals", "Signal 15", "after"}));
  EXPECT_EQ(fake.signalHolds, 2);
  EXPECT_EQ(fake.signalHoldDepth, 0);
  EXPECT_TRUE(fake.heldSignals.empty());
}

}  // namespace
}  // namespace platform
