// The fixture DLLs cmake/PeFixtures.cmake links with MinGW for the native
// tests of the PE and version-resource readers: where they are, and a skip
// for tests that need them when they were not built.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace PeFixtures
{
    // The folder of the fixture DLLs; empty when they were not built. It is
    // the build folder's pe-fixtures, where ctest starts the tests (or where
    // LORVANE_PE_FIXTURE_DIR points): no build path is compiled in, so that
    // a second clone's build hits the compiler cache.
    inline std::filesystem::path Dir()
    {
        std::filesystem::path dir = "pe-fixtures";
        if (const char* set = std::getenv("LORVANE_PE_FIXTURE_DIR"); set && *set)
            dir = set;
        std::error_code error;
        if (!std::filesystem::is_directory(dir, error))
            return {};
        return std::filesystem::absolute(dir, error);
    }

    inline std::string Path(const std::string& name) { return (Dir() / name).string(); }
}

#define REQUIRE_FIXTURES()                                                                          \
    do                                                                                              \
    {                                                                                               \
        if (PeFixtures::Dir().empty())                                                              \
            GTEST_SKIP() << "fixture DLLs not built (cmake/PeFixtures.cmake not included or MinGW missing)"; \
    } while (0)
