#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "base/Log.h"
#include "platform/Platform.h"

using TestSupport::ReadLines;
using TestSupport::TempFolder;

namespace
{
    class LogTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            m_Level = Log::LogLevel();
            m_Print = Log::PrintLevel();
        }
        void TearDown() override
        {
            Log::Close();
            Log::SetLogLevel(m_Level);
            Log::SetPrintLevel(m_Print);
        }
        TempFolder m_Folder;
        int m_Level = 0;
        int m_Print = 0;
    };
}

TEST(LogTimestampTest, DayMonthTwoDigitYearThenTime)
{
    std::tm t{};
    t.tm_year = 2024 - 1900;
    t.tm_mon = 1;
    t.tm_mday = 1;
    t.tm_hour = 9;
    t.tm_min = 5;
    t.tm_sec = 3;
    EXPECT_EQ(Log::FormatTimestamp(t), "01/02/24 09:05:03");
    EXPECT_EQ(LogTimestamp().size(), 17u);
}

TEST_F(LogTest, LevelsDecideFileAndStandardOutput)
{
    const std::string path = m_Folder.Path() + "LorvaneAE.log";
    ASSERT_EQ(Log::Open(path), path);
    Log::SetLogLevel(3);
    Log::SetPrintLevel(0);
    ::testing::internal::CaptureStdout();
    LogMessage("message %d", 1);
    LogFatal("fatal %s", "two");
    Log::Write(4, "verbose");
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(ReadLines(path), (std::vector<std::string>{"message 1", "fatal two"}));
    EXPECT_EQ(printed, "fatal two\n");

    Log::SetLogLevel(5);
    Log::SetPrintLevel(5);
    ::testing::internal::CaptureStdout();
    Log::Write(4, "verbose");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "verbose\n");
    EXPECT_EQ(ReadLines(path).back(), "verbose");
}

TEST_F(LogTest, TakenPathFallsBackToNumberedNames)
{
    const std::string path = m_Folder.Path() + "LorvaneAE.log";
    std::FILE* first = Platform::OpenExclusiveWrite(path);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Log::Open(path), path + "0");
    LogMessage("second instance");
    Log::Close();
    EXPECT_EQ(ReadLines(path + "0"), std::vector<std::string>{"second instance"});

    // All six names taken: no file, lines still go to standard output.
    std::vector<std::FILE*> held;
    for (int i = 0; i < 5; ++i)
        held.push_back(Platform::OpenExclusiveWrite(path + std::to_string(i)));
    EXPECT_EQ(Log::Open(path), "");
    Log::SetPrintLevel(3);
    ::testing::internal::CaptureStdout();
    LogMessage("nowhere");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "nowhere\n");
    for (std::FILE* f : held)
        if (f)
            std::fclose(f);
    std::fclose(first);
}

TEST_F(LogTest, LinesFromTwoThreadsNeverMix)
{
    const std::string path = m_Folder.Path() + "threads.log";
    ASSERT_EQ(Log::Open(path), path);
    Log::SetPrintLevel(-1);
    const std::string a(300, 'a');
    const std::string b(300, 'b');
    auto writer = [](const std::string& text) {
        for (int i = 0; i < 2000; ++i)
            LogMessage("%s", text.c_str());
    };
    std::thread t1(writer, a), t2(writer, b);
    t1.join();
    t2.join();
    const auto lines = ReadLines(path);
    ASSERT_EQ(lines.size(), 4000u);
    for (const auto& line : lines)
        ASSERT_TRUE(line == a || line == b) << line.substr(0, 40);
}

TEST_F(LogTest, OverlongLineIsCutAtTheBuffer)
{
    const std::string path = m_Folder.Path() + "long.log";
    ASSERT_EQ(Log::Open(path), path);
    const std::string huge(20000, 'x');
    LogMessage("%s", huge.c_str());
    LogLine(" %s", huge.c_str());
    const auto lines = ReadLines(path);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].size(), Log::kLineBufferSize - 1);
    EXPECT_EQ(lines[1].size(), Log::kLineBufferSize - 1);
    EXPECT_EQ(lines[1].substr(0, 1), "[");
}

TEST_F(LogTest, SubsystemLineCarriesTheTimestampHead)
{
    const std::string path = m_Folder.Path() + "line.log";
    ASSERT_EQ(Log::Open(path), path);
    Log::SetLogLevel(3);
    LogLine(" FileSystem Loading...");
    LogLine("   m_ConfigPath:\t\t\t%s", "C:\\Game\\");
    Log::SetLogLevel(2);
    LogLine(" below the log level");
    const auto lines = ReadLines(path);
    ASSERT_EQ(lines.size(), 2u);
    const std::regex head(R"(\[\d\d/\d\d/\d\d \d\d:\d\d:\d\d\].*)");
    for (const std::string& line : lines)
        EXPECT_TRUE(std::regex_match(line, head)) << line;
    EXPECT_EQ(lines[0].substr(19), " FileSystem Loading...");
    EXPECT_EQ(lines[1].substr(19), "   m_ConfigPath:\t\t\tC:\\Game\\");
}

TEST(LogDeathTest, AssertionWritesItsLineThenEndsTheProcess)
{
    TempFolder folder;
    const std::string path = folder.Path() + "assert.log";
    EXPECT_EXIT(
        {
            Log::Open(path);
            LogAssertionFailedCode("Log.cpp", 64, "SUCCEEDED(err)", static_cast<std::int32_t>(0x80070005));
        },
        ::testing::ExitedWithCode(255), "");
    EXPECT_EQ(ReadLines(path),
              std::vector<std::string>{"Assertion failed in Log.cpp (64): SUCCEEDED(err) (code = 80070005 (-2147024891))"});

    EXPECT_EXIT(
        {
            Log::Open(path);
            LogAssertionFailedCode("x.cpp", 7, "ok", 0x123456789LL);
        },
        ::testing::ExitedWithCode(255), "");
    EXPECT_EQ(ReadLines(path),
              std::vector<std::string>{"Assertion failed in x.cpp (7): ok (code =        123456789 (4886718345))"});
}
