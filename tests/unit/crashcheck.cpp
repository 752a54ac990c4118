// Crashes on purpose.  Run only by scripts/test's guard, which requires this
// test to fail: it proves a crash under Wine is reported as a failure.
#include <gtest/gtest.h>

TEST(CrashCheck, NullWriteFailsTheRun)
{
    volatile int *nowhere = nullptr;
    *nowhere = 1;
    SUCCEED();
}
