#include "base/Log.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <chrono>
#include <mutex>

#include "platform/Platform.h"

namespace
{
    struct LogState
    {
        // Timed: at process exit the system ends the other threads first, and
        // one of them may have held the lock; the teardown lines must not wait
        // for it forever. After the wait a line is written without the lock.
        std::timed_mutex lock;
        std::FILE* file = nullptr;
        std::string path;
        int logLevel = 5;
        int printLevel = 3;
        char buffer[Log::kLineBufferSize];
    };

    // Never destroyed: the subsystems' teardowns log after static destructors
    // have started to run.
    LogState& State()
    {
        static LogState* state = new LogState;
        return *state;
    }

    void WriteLocked(LogState& s, int level)
    {
        if (s.file && level <= s.logLevel)
        {
            std::fputs(s.buffer, s.file);
            std::fputc('\n', s.file);
            std::fflush(s.file);
        }
        if (level <= s.printLevel)
        {
            std::printf("%s\n", s.buffer);
            std::fflush(stdout);
        }
    }

    constexpr auto kLockWait = std::chrono::milliseconds(500);

    // `head`, when given, is written before the formatted text.
    void WriteV(int level, const char* head, const char* format, std::va_list args)
    {
        LogState& s = State();
        std::unique_lock<std::timed_mutex> guard(s.lock, kLockWait);
        // Over-long lines are cut at the buffer's end.
        int used = head ? std::snprintf(s.buffer, sizeof(s.buffer), "%s", head) : 0;
        if (used < 0)
            used = 0;
        if (static_cast<std::size_t>(used) < sizeof(s.buffer))
            std::vsnprintf(s.buffer + used, sizeof(s.buffer) - static_cast<std::size_t>(used), format, args);
        WriteLocked(s, level);
    }
}

namespace Log
{
    std::string Open(const std::string& path)
    {
        LogState& s = State();
        std::unique_lock<std::timed_mutex> guard(s.lock, kLockWait);
        if (s.file)
        {
            std::fclose(s.file);
            s.file = nullptr;
            s.path.clear();
        }
        s.file = Platform::OpenExclusiveWrite(path);
        if (s.file)
            s.path = path;
        for (int i = 0; !s.file && i < 5; ++i)
        {
            char name[1024];
            std::snprintf(name, sizeof(name), "%s%d", path.c_str(), i);
            s.file = Platform::OpenExclusiveWrite(name);
            if (s.file)
                s.path = name;
        }
        return s.path;
    }

    void Close()
    {
        LogState& s = State();
        std::unique_lock<std::timed_mutex> guard(s.lock, kLockWait);
        if (s.file)
            std::fclose(s.file);
        s.file = nullptr;
        s.path.clear();
    }

    std::string OpenPath()
    {
        LogState& s = State();
        std::unique_lock<std::timed_mutex> guard(s.lock, kLockWait);
        return s.path;
    }

    void SetLogLevel(int level) { State().logLevel = level; }
    void SetPrintLevel(int level) { State().printLevel = level; }
    int LogLevel() { return State().logLevel; }
    int PrintLevel() { return State().printLevel; }

    void Write(int level, const char* format, ...)
    {
        std::va_list args;
        va_start(args, format);
        WriteV(level, nullptr, format, args);
        va_end(args);
    }

    std::string FormatTimestamp(const std::tm& local)
    {
        char text[128];
        const std::size_t n = std::strftime(text, sizeof(text), "%d/%m/%y %H:%M:%S", &local);
        return std::string(text, n);
    }
}

void LogFatal(const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    WriteV(Log::kLevelFatal, nullptr, format, args);
    va_end(args);
}

void LogMessage(const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    WriteV(Log::kLevelMessage, nullptr, format, args);
    va_end(args);
}

void LogLine(const char* format, ...)
{
    const std::string head = "[" + LogTimestamp() + "]";
    std::va_list args;
    va_start(args, format);
    WriteV(Log::kLevelMessage, head.c_str(), format, args);
    va_end(args);
}

std::string LogTimestamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#if defined(_WIN32)
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    return Log::FormatTimestamp(local);
}

void LogAssertionFailed(const char* file, int line, const char* expression)
{
    Log::Write(Log::kLevelFatal, "Assertion failed in %s (%d): %s", file, line, expression);
    Platform::TerminateNow(-1);
}

void LogAssertionFailedCode(const char* file, int line, const char* expression, std::int64_t code)
{
    if (code >= INT32_MIN && code <= static_cast<std::int64_t>(UINT32_MAX))
    {
        const auto narrow = static_cast<std::uint32_t>(code);
        Log::Write(Log::kLevelFatal, "Assertion failed in %s (%d): %s (code = %08X (%d))", file, line, expression,
                   narrow, static_cast<std::int32_t>(narrow));
    }
    else
    {
        Log::Write(Log::kLevelFatal, "Assertion failed in %s (%d): %s (code = %16" PRIX64 " (%" PRId64 "))", file,
                   line, expression, static_cast<std::uint64_t>(code), code);
    }
    Platform::TerminateNow(-1);
}
