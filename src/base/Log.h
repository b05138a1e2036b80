// The plug-in's log: one text file in the user's Documents tree, lines at a
// level, and the assertion report that ends the process.
//
// Each call formats its line into a buffer of its own (on the calling
// thread's stack), then writes the whole line, file and standard output,
// under one lock. Lines from different threads therefore never mix. The lock
// is waited for at most kLockWait: at process exit the system ends the other
// threads first, and one of them may have died holding it, or a write may
// hang on a synced or network folder. A line that cannot get the lock in
// time is dropped, never written without it; after such a timeout later
// lines wait only kStalledLockWait until the lock is free again, so that the
// teardown's lines cannot add up to a hang. A line the file does not take
// (a write error: the disk is full) is dropped and counted too. The next line
// written after drops is preceded by one line for each reason saying how many
// were dropped.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace Log
{
    constexpr int kLevelFatal = 0;
    constexpr int kLevelError = 1;
    constexpr int kLevelWarning = 2;
    constexpr int kLevelMessage = 3;

    // Longest line (with its terminator); longer ones are cut.
    constexpr std::size_t kLineBufferSize = 8192;

    constexpr int kLockWaitMilliseconds = 500;
    constexpr int kStalledLockWaitMilliseconds = 10;

    // Opens the log for writing (truncating, shared for reading only). When the
    // path is taken it tries path + "0" up to path + "4"; when all fail, lines
    // go to standard output only. Returns the path opened, or "" for none.
    std::string Open(const std::string& path);
    // Closes the file (tests use this between runs; the plug-in never does).
    void Close();
    // Lines dropped so far because the lock could not be had in time or the
    // file's write failed.
    unsigned DroppedLines();
    // The path of the open log file, or "".
    std::string OpenPath();

    void SetLogLevel(int level);
    void SetPrintLevel(int level);
    int LogLevel();
    int PrintLevel();

    // printf-style line at a level.
    void Write(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

    // "%d/%m/%y %H:%M:%S" of the given local time.
    std::string FormatTimestamp(const std::tm& local);
}

void LogFatal(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The subsystems' line: "[<local time>]" and then the formatted text, at the
// message level. The text carries its own lead: " FileSystem Loading..." or
// "   m_ConfigPath:\t\t\t%s".
void LogLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The current local time as "%d/%m/%y %H:%M:%S".
std::string LogTimestamp();
// The local time now (what the log's stamps and dated file names show).
std::tm LocalTimeNow();

// Writes "Assertion failed in %s (%d): %s" at the fatal level and ends the process.
[[noreturn]] void LogAssertionFailed(const char* file, int line, const char* expression);
// The variant for a failed status code.
[[noreturn]] void LogAssertionFailedCode(const char* file, int line, const char* expression, std::int64_t code);

// The kit's assertion: checks a condition, reporting this source file and line.
#define LORVANE_ASSERT(expr) ((expr) ? (void)0 : LogAssertionFailed(__FILE__, __LINE__, #expr))
