/*
 * Checks how version text becomes four numbers and how those are held against a range.
 * ParseVersion fills the slots that VersionInRange then compares one by one, not as a single
 * ordered version.
 */
#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"
#include "base/Log.h"
#include "plugin/FileSystem.h"

TEST(ParseVersionTest, PiecesFromTheLeftIntoFourSlots)
{
    struct Case
    {
        const char* text;
        VersionNumbers expected;
    };
    const Case cases[] = {
        {"1.6.1170.0", {1, 6, 1170, 0}},
        {"1.6.1170", {1, 6, 1170, 0}},
        {"1.6.353.0.9", {1, 6, 353, 0}},
        {"1", {1, 0, 0, 0}},
        {"", {0, 0, 0, 0}},
        {" 1.-2.+3.4", {1, -2, 3, 4}},
        {"1.x.3.4", {1, 0, 3, 4}},
        {"1.99999999999.3", {1, 0, 3, 0}},
        {"1.2beta.3", {1, 2, 3, 0}},
    };
    Log::SetPrintLevel(-1);
    for (const Case& c : cases)
    {
        // The slots start at 7, so one left unwritten would show: "1" has to give {1, 0, 0, 0}.
        VersionNumbers slots{7, 7, 7, 7};
        ParseVersion(c.text, slots);
        EXPECT_EQ(slots, c.expected) << c.text;
    }
}

TEST(VersionRangeTest, EachPositionIsCheckedOnItsOwn)
{
    VersionNumbers min, max, v;
    ParseVersion("1.5.97.0", min);
    ParseVersion("1.6.1170.0", max);
    struct Case
    {
        const char* version;
        bool supported;
    };
    const Case cases[] = {
        {"1.6.640.0", true},  {"1.5.97.0", true},  {"1.6.1170.0", true},
        {"1.6.50.0", false},  {"1.5.39.0", false}, {"1.7.0.0", false},
        {"1.6.1171.0", false}, {"0.0.0.0", false},
    };
    for (const Case& c : cases)
    {
        ParseVersion(c.version, v);
        EXPECT_EQ(VersionInRange(v, min, max), c.supported) << c.version;
    }
    // A range of zeros accepts a host whose version could not be read.
    EXPECT_TRUE(VersionInRange({0, 0, 0, 0}, {0, 0, 0, 0}, {1, 6, 1170, 0}));
}
