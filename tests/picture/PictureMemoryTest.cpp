#include "picture/PictureMemory.h"

#include "MemoryLimit.h"
#include "toolkit/system/Memory.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

// The machine's limit: half its memory, and never more than it has free now.
TEST(PictureMemoryLimit, ComesFromTheMachine) {
    const TMemoryStatus machine = SystemMemory();
    const std::uint64_t limit = PictureMemoryLimit();
    EXPECT_GT(limit, 0u);
    if (machine.Physical == 0 && machine.Available == 0) {
        EXPECT_EQ(limit, kFallbackPictureMemory);
        return;
    }
    std::uint64_t expected = machine.Physical != 0 ? machine.Physical / 2 : machine.Available;
    if (machine.Available != 0) {
        expected = std::min(expected, machine.Available);
    }
    // Asked twice: free memory moves a little between the two questions.
    EXPECT_NEAR(double(limit), double(expected), double(std::uint64_t{64} << 20));
    if (machine.Physical != 0) {
        EXPECT_LE(limit, machine.Physical / 2);
    }
}

TEST(PictureMemoryLimit, TestsSetItAndGiveItBack) {
    const std::uint64_t machine = PictureMemoryLimit();
    {
        TMemoryLimit limit(12345);
        EXPECT_EQ(PictureMemoryLimit(), 12345u);
    }
    const std::uint64_t after = PictureMemoryLimit();
    EXPECT_GT(after, 12345u);
    EXPECT_NEAR(double(after), double(machine), double(std::uint64_t{256} << 20));
}

} // namespace
