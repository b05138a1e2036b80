// The fixture DLLs cmake/PeFixtures.cmake links with MinGW for the native
// tests of the PE and version-resource readers: where they are, and a skip
// for tests that need them when they were not built.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace PeFixtures
{
    // The folder of the fixture DLLs; empty when they were not built.
    inline std::filesystem::path Dir()
    {
#ifdef LORVANE_PE_FIXTURE_DIR
        return LORVANE_PE_FIXTURE_DIR;
#else
        return {};
#endif
    }

    inline std::string Path(const std::string& name) { return (Dir() / name).string(); }
}

#define REQUIRE_FIXTURES()                                                                          \
    do                                                                                              \
    {                                                                                               \
        if (PeFixtures::Dir().empty())                                                              \
            GTEST_SKIP() << "fixture DLLs not built (cmake/PeFixtures.cmake not included or MinGW missing)"; \
    } while (0)
