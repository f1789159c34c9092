#pragma once

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>

// The test command (scripts/test, scripts/quick-test) installs every tool the tests check our
// work with, and says so with POLYMARK_REQUIRE_TOOLS=1: there a tool that is missing fails the
// test that needs it, so that a broken install cannot switch a check off. Elsewhere, where a
// developer runs a test program by hand, the test skips saying what is missing.
inline bool ToolsRequired() {
    const char* required = std::getenv("POLYMARK_REQUIRE_TOOLS");
    return required != nullptr && std::strcmp(required, "1") == 0;
}

#define POLYMARK_TOOL_MISSING(why)                                                                 \
    do {                                                                                           \
        if (ToolsRequired()) {                                                                     \
            FAIL() << "a tool the test command installs is missing: " << why;                      \
        }                                                                                          \
        GTEST_SKIP() << why;                                                                       \
    } while (false)
