/*
 * Drives the logger from outside: a test opens a log file, sends lines through the LogMessage,
 * LogFatal and LogLine calls, then reads the file back and compares it with the captured standard
 * output. The open file, the two level limits and the count of dropped lines belong to the whole
 * process, so the fixture puts the levels back and tests of the count compare differences. The
 * harder cases provoke trouble on purpose: taken file names, threads writing at once, a blocked
 * write, a file that cannot grow and an assertion that ends the process. Lines are read back after
 * the threads that wrote them are joined.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "base/Log.h"
#include "platform/Platform.h"
#include "plugin/Plugin.h"

using TestSupport::ReadLines;
using TestSupport::TempFolder;

namespace
{
    class LogTest : public ::testing::Test
    {
    protected:
        // The levels outlive a test, so they are saved here and put back in TearDown; a test may
        // then set them freely without changing what the next one logs.
        void SetUp() override
        {
            m_Level = Log::LogLevel();
            m_Print = Log::PrintLevel();
        }
        void TearDown() override
        {
            // Closed here because m_Folder is destroyed after TearDown returns: the log lets go of
            // its file while the folder object still exists.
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
    // std::tm counts years from 1900 and months from 0, so 124 and 1 mean February 2024. With day
    // 1 the expected text starts 01/02/24, which shows that the day comes before the month.
    std::tm t{};
    t.tm_year = 2024 - 1900;
    t.tm_mon = 1;
    t.tm_mday = 1;
    t.tm_hour = 9;
    t.tm_min = 5;
    t.tm_sec = 3;
    EXPECT_EQ(Log::FormatTimestamp(t), "01/02/24 09:05:03");
    // Eight characters of date, a space and eight of time make 17; the head offsets used further
    // down depend on this length.
    EXPECT_EQ(LogTimestamp().size(), 17u);
}

TEST_F(LogTest, LevelsDecideFileAndStandardOutput)
{
    const std::string path = m_Folder.Path() + "LorvaneAE.log";
    ASSERT_EQ(Log::Open(path), path);
    // A line passes a limit when its level is not above it. With 3 for the file and 0 for standard
    // output, the message reaches the file, the fatal line reaches both and the level 4 line
    // reaches neither.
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
    // The file still holds the two earlier lines, hence the look at the last one.
    EXPECT_EQ(ReadLines(path).back(), "verbose");
}

TEST_F(LogTest, TakenPathFallsBackToNumberedNames)
{
    const std::string path = m_Folder.Path() + "LorvaneAE.log";
    // Holding the plain name open exclusively plays the part of another running instance, so
    // Log::Open has to move on to the name with 0 appended and return that name.
    std::FILE* first = Platform::OpenExclusiveWrite(path);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Log::Open(path), path + "0");
    LogMessage("second instance");
    // Closing gives up the name ending in 0, so that the loop below can take it for itself.
    Log::Close();
    EXPECT_EQ(ReadLines(path + "0"), std::vector<std::string>{"second instance"});

    // All six names taken: no file, lines still go to standard output.
    std::vector<std::FILE*> held;
    // Five numbered names, 0 to 4, plus the plain one still held by `first` make the six names
    // that Log::Open tries.
    for (int i = 0; i < 5; ++i)
        held.push_back(Platform::OpenExclusiveWrite(path + std::to_string(i)));
    EXPECT_EQ(Log::Open(path), "");
    Log::SetPrintLevel(3);
    ::testing::internal::CaptureStdout();
    LogMessage("nowhere");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "nowhere\n");
    // The opens in the loop are not asserted, so an entry may be null, and fclose must not be
    // given a null pointer.
    for (std::FILE* f : held)
        if (f)
            std::fclose(f);
    std::fclose(first);
}

TEST_F(LogTest, LinesFromManyThreadsNeverMix)
{
    const std::string path = m_Folder.Path() + "threads.log";
    ASSERT_EQ(Log::Open(path), path);
    Log::SetPrintLevel(-1);
    // The count runs on for the life of the process, so the test compares it with its value at the
    // start instead of with zero.
    const unsigned droppedBefore = Log::DroppedLines();
    // Each thread writes its own letter; the lengths differ so that a line
    // that took another's bytes shows in its length or its letters.
    constexpr int kThreads = 8;
    constexpr int kLines = 400;
    // The lengths run from 200 to 200 + 900 * 7 = 6500. The vector is complete before the first
    // thread starts, so the threads can read it by reference without a lock.
    std::vector<std::string> texts;
    for (int t = 0; t < kThreads; ++t)
        texts.push_back(std::string(200 + 900 * t, static_cast<char>('a' + t)));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&texts, t] {
            for (int i = 0; i < kLines; ++i)
            {
                // Alternating the two calls mixes lines with and without a timestamp head, 200 of
                // each per thread, so both ways into the log compete for the lock.
                if (i % 2)
                    LogMessage("%s", texts[t].c_str());
                else
                    LogLine(" %s", texts[t].c_str());
            }
        });
    for (std::thread& t : threads)
        t.join();

    const auto lines = ReadLines(path);
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLines));
    std::vector<int> count(kThreads, 0);
    for (const std::string& line : lines)
    {
        // The head is 19 characters, brackets included, and the format adds a space, so the
        // letters start at 20.
        const std::string text = line.rfind("[", 0) == 0 ? line.substr(20) : line;
        // An empty text gives -1 and a foreign first character gives a number outside 0 to 7; the
        // check below tests the range before it uses t as an index.
        const int t = text.empty() ? -1 : text[0] - 'a';
        ASSERT_TRUE(t >= 0 && t < kThreads && text == texts[t]) << line.substr(0, 40) << " (" << line.size() << ")";
        ++count[t];
    }
    // The total alone would miss a lost line made up for by a repeated one, so each thread must
    // account for its own 400.
    EXPECT_EQ(count, std::vector<int>(kThreads, kLines));
    EXPECT_EQ(Log::DroppedLines(), droppedBefore);
}

// A write that hangs while it holds the lock (a synced or network folder;
// here standard output is a pipe that nobody reads) keeps the other threads'
// lines waiting at most the lock's wait: they are dropped, never written
// without the lock, and the log says so once the write returns.
TEST_F(LogTest, AStalledWriteDropsTheOtherLinesAndNeverMixesThem)
{
    const std::string path = m_Folder.Path() + "stalled.log";
    ASSERT_EQ(Log::Open(path), path);
    // Only the fatal line goes to standard output as well.
    Log::SetLogLevel(5);
    Log::SetPrintLevel(Log::kLevelFatal);
    const unsigned droppedBefore = Log::DroppedLines();

    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    ::fcntl(pipeEnds[1], F_SETPIPE_SZ, 4096);
    // Text still buffered for the real standard output has to leave before descriptor 1 is pointed
    // at the pipe, or it would turn up in `piped`.
    std::fflush(stdout);
    const int savedStdout = ::dup(1);
    ASSERT_GE(savedStdout, 0);
    ASSERT_GE(::dup2(pipeEnds[1], 1), 0);

    // Longer than the pipe holds: its write to standard output blocks, after
    // the file got the line.
    const std::string stalled(8000, 'S');
    std::thread staller([&] { LogFatal("%s", stalled.c_str()); });
    // Waits up to 500 * 10 ms = 5 s for the stalled line to show in the file. From then on the
    // staller is inside its write and holds the lock, which the writers need to find taken.
    for (int i = 0; i < 500 && ReadLines(path).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));

    constexpr int kWriters = 6;
    constexpr int kLinesEach = 3;
    std::vector<std::thread> writers;
    // Each writer touches just its own slot and the vector keeps its size, so no lock is needed.
    std::vector<double> slowest(kWriters, 0.0);
    for (int w = 0; w < kWriters; ++w)
        writers.emplace_back([&slowest, w] {
            const std::string text(3000, static_cast<char>('a' + w));
            for (int i = 0; i < kLinesEach; ++i)
            {
                const auto start = std::chrono::steady_clock::now();
                LogMessage("%s", text.c_str());
                const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
                slowest[w] = std::max(slowest[w], took.count());
            }
        });
    // The writers finish before the reader starts. Draining the pipe earlier would free the lock,
    // and some of the 18 lines would be written instead of dropped.
    for (std::thread& w : writers)
        w.join();

    std::string piped;
    std::thread reader([&] {
        char chunk[4096];
        for (;;)
        {
            const ssize_t n = ::read(pipeEnds[0], chunk, sizeof(chunk));
            // read returns 0 once no write end is open. Descriptor 1 and pipeEnds[1] are both
            // write ends, so both must be given up before reader.join(), which would otherwise
            // wait for good.
            if (n <= 0)
                break;
            piped.append(chunk, static_cast<std::size_t>(n));
        }
    });
    staller.join();
    LogFatal("after");
    // Pushes the last line into the pipe while descriptor 1 still leads there; after the dup2 it
    // would go to the real standard output.
    std::fflush(stdout);
    ::dup2(savedStdout, 1);
    ::close(savedStdout);
    ::close(pipeEnds[1]);
    reader.join();
    ::close(pipeEnds[0]);

    for (double took : slowest)
        EXPECT_LT(took, 3.0);  // a wait of 500 ms, then shorter ones; never the whole stall
    const unsigned dropped = kWriters * kLinesEach;
    EXPECT_EQ(Log::DroppedLines() - droppedBefore, dropped);
    // The notice stands before the first line written after the stall. It is missing from `piped`,
    // so it goes to the file but not to standard output at this print level.
    const std::vector<std::string> expected = {stalled, "(18 log lines dropped: the log was busy)", "after"};
    EXPECT_EQ(ReadLines(path), expected);
    EXPECT_EQ(piped, stalled + "\nafter\n");
}

// A file that takes no more (the file-size limit stands in for a full disk)
// drops its lines: they are counted, and the next line the file takes is
// preceded by the count.
TEST_F(LogTest, LinesTheFileCannotTakeAreCountedAndReported)
{
    const std::string path = m_Folder.Path() + "full.log";
    ASSERT_EQ(Log::Open(path), path);
    Log::SetLogLevel(5);
    Log::SetPrintLevel(-1);
    LogMessage("before");
    const unsigned droppedBefore = Log::DroppedLines();

    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Writing past the limit raises SIGXFSZ, which ends the process by default; ignored, the write
    // fails with an error that the log can count.
    const auto oldSignal = ::signal(SIGXFSZ, SIG_IGN);
    rlimit full = saved;
    // "before" and its line end are 7 bytes, the size the file already has, so not one byte of the
    // next line fits. Just the soft limit is lowered, which lets the process raise it again.
    full.rlim_cur = static_cast<rlim_t>(std::string("before\n").size());
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &full), 0);
    LogMessage("lost 1");
    LogMessage("lost 2");
    LogMessage("lost 3");
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, oldSignal);

    EXPECT_EQ(Log::DroppedLines() - droppedBefore, 3u);
    // "after" brings out the notice and "again" shows that it is not repeated.
    LogMessage("after");
    LogMessage("again");
    const std::vector<std::string> expected = {"before", "(3 log lines dropped: the log file could not be written)",
                                               "after", "again"};
    EXPECT_EQ(ReadLines(path), expected);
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
    // The timestamp head counts towards the limit: this line ends up as long as the one without a
    // head, so it holds fewer of the x characters.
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
    // LogLine passes at 3 and is held back at 2, so its own level is 3.
    Log::SetLogLevel(2);
    LogLine(" below the log level");
    const auto lines = ReadLines(path);
    ASSERT_EQ(lines.size(), 2u);
    const std::regex head(R"(\[\d\d/\d\d/\d\d \d\d:\d\d:\d\d\].*)");
    for (const std::string& line : lines)
        EXPECT_TRUE(std::regex_match(line, head)) << line;
    // Cutting 19 characters removes just the bracketed head; the blank that follows comes from the
    // caller's format, since the log adds none.
    EXPECT_EQ(lines[0].substr(19), " FileSystem Loading...");
    EXPECT_EQ(lines[1].substr(19), "   m_ConfigPath:\t\t\tC:\\Game\\");
}

TEST(LogDeathTest, AssertionWritesItsLineThenEndsTheProcess)
{
    TempFolder folder;
    const std::string path = folder.Path() + "assert.log";
    // EXPECT_EXIT runs the block in a child process, so the log is opened and the process ended
    // there, while the file stays for the parent to read.
    EXPECT_EXIT(
        {
            Log::Open(path);
            LogAssertionFailedCode("Log.cpp", 64, "SUCCEEDED(err)", static_cast<std::int32_t>(0x80070005));
        },
        ::testing::ExitedWithCode(255), "");
    // The code appears as hex and as a signed decimal: 0x80070005 - 2^32 = -2147024891. The hex
    // keeps to the eight digits of a 32-bit value.
    EXPECT_EQ(ReadLines(path),
              std::vector<std::string>{"Assertion failed in Log.cpp (64): SUCCEEDED(err) (code = 80070005 (-2147024891))"});

    EXPECT_EXIT(
        {
            Log::Open(path);
            LogAssertionFailedCode("x.cpp", 7, "ok", 0x123456789LL);
        },
        ::testing::ExitedWithCode(255), "");
    // A 64-bit code gets a 16-character hex field filled with blanks, seven before these nine
    // digits. The first run's line is gone, so opening the same path starts the file anew.
    EXPECT_EQ(ReadLines(path),
              std::vector<std::string>{"Assertion failed in x.cpp (7): ok (code =        123456789 (4886718345))"});
}

// The plug-in's own log opening: under the user's Documents folder, whose
// folders it creates; when they cannot be created the plug-in goes on with a
// log that has no file, and says so once on standard output.
TEST_F(LogTest, PluginLogFolderCreatedOrReportedWhenItCannotBe)
{
    const char* oldHome = std::getenv("HOME");
    // Copied because setenv may invalidate the pointer from getenv; the null check is needed since
    // a std::string cannot be built from null.
    const std::string savedHome = oldHome ? oldHome : "";
    const std::string blocker = m_Folder.Path() + "a-file";
    ASSERT_TRUE(TestSupport::WriteFile(blocker, "not a folder"));
    const std::string tail = "\\My Games\\Skyrim Special Edition\\SKSE";
    struct Case
    {
        const char* what;
        std::string home;
        bool opens;
    } cases[] = {
        {"a home that can hold the folders", m_Folder.Path() + "home", true},
        {"a home below a plain file", blocker + "/home", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ::mkdir(c.home.c_str(), 0755);
        ::setenv("HOME", c.home.c_str(), 1);
        // Set before OpenLog and at 3, so that both the notice and the message line can reach the
        // captured output.
        Log::SetPrintLevel(3);
        ::testing::internal::CaptureStdout();
        const std::string opened = Plugin::OpenLog();
        LogMessage("next line");
        const std::string printed = ::testing::internal::GetCapturedStdout();
        const std::string folder = c.home + "/Documents" + tail;
        if (c.opens)
        {
            EXPECT_EQ(opened, folder + "\\LorvaneAE.log");
            EXPECT_EQ(Log::OpenPath(), opened);
            EXPECT_EQ(printed, "next line\n");
            EXPECT_EQ(ReadLines(opened), std::vector<std::string>{"next line"});
        }
        else
        {
            EXPECT_EQ(opened, "");
            EXPECT_EQ(Log::OpenPath(), "");
            EXPECT_EQ(printed, "Log folder " + folder +
                                   " cannot be created: the log is written to standard output only.\nnext line\n");
        }
        // Closed between the cases, so that what OpenPath() says in the second comes from its own
        // OpenLog call.
        Log::Close();
    }
    ::setenv("HOME", savedHome.c_str(), 1);
}
