#include "base/Log.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <thread>

#include "platform/Platform.h"

namespace
{
    struct LogState
    {
        std::mutex lock;
        // Under the lock.
        std::FILE* file = nullptr;
        std::string path;
        std::atomic<int> logLevel{5};
        std::atomic<int> printLevel{3};
        // Set when a wait for the lock timed out, cleared by the next writer
        // that gets it.
        std::atomic<bool> stalled{false};
        std::atomic<unsigned> dropped{0};    // since the start, for either reason
        std::atomic<unsigned> unreported{0}; // dropped for the lock, not yet told in the file
        std::atomic<unsigned> unwritten{0};  // not written (a write error), not yet told in the file
    };

    // Never destroyed: the subsystems' teardowns log after static destructors
    // have started to run.
    LogState& State()
    {
        // Built on first use, so a static constructor in another source file can already log.
        static LogState* state = new LogState;
        return *state;
    }

    // The lock, taken within the wait (a shorter one while it is stalled).
    // It polls with a growing pause rather than a timed lock: the clock-based
    // wait of a timed mutex is not seen by the thread sanitizer's runtime, so
    // a timed lock would hide the log from that check.
    class LogLock
    {
    public:
        // May return without the lock, so callers must test Owned() before they touch the file or
        // path.
        explicit LogLock(LogState& s) : m_State(s)
        {
            // The uncontended case ends here without reading the clock.
            m_Owned = s.lock.try_lock();
            if (m_Owned)
            {
                s.stalled.store(false);
                return;
            }
            const auto wait = std::chrono::milliseconds(s.stalled.load() ? Log::kStalledLockWaitMilliseconds
                                                                          : Log::kLockWaitMilliseconds);
            // The steady clock keeps a change of the system time from stretching or cutting the
            // wait.
            const auto deadline = std::chrono::steady_clock::now() + wait;
            auto pause = std::chrono::microseconds(20);
            // The pauses run 20, 40, 80, 160, 320, 640 and then 1000 microseconds. The deadline is
            // tested before each sleep, so the wait can overrun it by the last pause.
            while (!m_Owned && std::chrono::steady_clock::now() < deadline)
            {
                std::this_thread::sleep_for(pause);
                pause = std::min(pause * 2, std::chrono::microseconds(1000));
                m_Owned = s.lock.try_lock();
            }
            s.stalled.store(!m_Owned);
        }
        ~LogLock()
        {
            // Unlocking a mutex this thread does not hold is undefined behaviour, so a timed-out
            // guard leaves it alone.
            if (m_Owned)
                m_State.lock.unlock();
        }
        LogLock(const LogLock&) = delete;
        LogLock& operator=(const LogLock&) = delete;

        bool Owned() const { return m_Owned; }

    private:
        LogState& m_State;
        bool m_Owned = false;
    };

    // Writes `length` bytes of `line` and a line end; under the lock. False
    // when the line was meant for the file and a write to it failed (a full
    // disk): the stream's buffer is then emptied and its error cleared, so
    // that the next line is tried afresh.
    bool Emit(LogState& s, int level, const char* line, std::size_t length)
    {
        bool written = true;
        if (s.file && level <= s.logLevel.load())
        {
            std::fwrite(line, 1, length, s.file);
            std::fputc('\n', s.file);
            if (std::fflush(s.file) != 0 || std::ferror(s.file))
            {
                written = false;
                std::clearerr(s.file);
            }
        }
        if (level <= s.printLevel.load())
        {
            std::fwrite(line, 1, length, stdout);
            std::fputc('\n', stdout);
            std::fflush(stdout);
        }
        return written;
    }

    // The note for lines dropped since the last one, under the lock; when
    // the note itself cannot be written its lines stay to be told.
    void ReportDropped(LogState& s, std::atomic<unsigned>& counter, const char* why)
    {
        const unsigned missed = counter.exchange(0);
        if (missed == 0)
            return;
        char note[96];
        const int n =
            std::snprintf(note, sizeof(note), "(%u log line%s dropped: %s)", missed, missed == 1 ? "" : "s", why);
        if (!Emit(s, Log::kLevelMessage, note, static_cast<std::size_t>(n)))
            counter.fetch_add(missed);
    }

    // `head`, when given, is written before the formatted text.
    void WriteV(int level, const char* head, const char* format, std::va_list args)
    {
        LogState& s = State();
        if (level > s.logLevel.load() && level > s.printLevel.load())
            return;

        // The caller's own buffer; over-long lines are cut at its end.
        char line[Log::kLineBufferSize];
        const std::size_t last = sizeof(line) - 1;
        std::size_t length = 0;
        line[0] = 0;
        if (head)
        {
            const int n = std::snprintf(line, sizeof(line), "%s", head);
            length = n > 0 ? std::min(static_cast<std::size_t>(n), last) : 0;
        }
        if (length < last)
        {
            const int n = std::vsnprintf(line + length, sizeof(line) - length, format, args);
            if (n > 0)
                length = std::min(length + static_cast<std::size_t>(n), last);
            else
                line[length] = 0;
        }

        LogLock guard(s);
        if (!guard.Owned())
        {
            s.dropped.fetch_add(1);
            s.unreported.fetch_add(1);
            return;
        }
        ReportDropped(s, s.unreported, "the log was busy");
        ReportDropped(s, s.unwritten, "the log file could not be written");
        if (!Emit(s, level, line, length))
        {
            s.dropped.fetch_add(1);
            s.unwritten.fetch_add(1);
        }
    }
}

namespace Log
{
    // Also returns an empty string when the lock times out; a log that was open then stays open.
    std::string Open(const std::string& path)
    {
        LogState& s = State();
        LogLock guard(s);
        if (!guard.Owned())
            return {};
        // The old file is closed first, because reopening the same path exclusively could collide
        // with the log's own handle.
        if (s.file)
        {
            std::fclose(s.file);
            s.file = nullptr;
            s.path.clear();
        }
        s.file = Platform::OpenExclusiveWrite(path);
        if (s.file)
            s.path = path;
        // Skipped when the plain path opened, and stops at the first success. The digit follows
        // the extension: "a.log" becomes "a.log0".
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
        LogLock guard(s);
        if (!guard.Owned())
            return;
        if (s.file)
            std::fclose(s.file);
        s.file = nullptr;
        s.path.clear();
    }

    std::string OpenPath()
    {
        LogState& s = State();
        // The guard outlives the copy of the path, so another thread cannot change it meanwhile.
        LogLock guard(s);
        return guard.Owned() ? s.path : std::string();
    }

    unsigned DroppedLines() { return State().dropped.load(); }

    void SetLogLevel(int level) { State().logLevel.store(level); }
    void SetPrintLevel(int level) { State().printLevel.store(level); }
    int LogLevel() { return State().logLevel.load(); }
    int PrintLevel() { return State().printLevel.load(); }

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
        // strftime returns 0 when the text does not fit, which gives an empty string.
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
    // Kept in a named string because WriteV reads its characters until it returns.
    const std::string head = "[" + LogTimestamp() + "]";
    std::va_list args;
    va_start(args, format);
    WriteV(Log::kLevelMessage, head.c_str(), format, args);
    va_end(args);
}

std::tm LocalTimeNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#if defined(_WIN32)
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    return local;
}

std::string LogTimestamp() { return Log::FormatTimestamp(LocalTimeNow()); }

void LogAssertionFailed(const char* file, int line, const char* expression)
{
    Log::Write(Log::kLevelFatal, "Assertion failed in %s (%d): %s", file, line, expression);
    Platform::TerminateNow(-1);
}

void LogAssertionFailedCode(const char* file, int line, const char* expression, std::int64_t code)
{
    // Accepts the signed and the unsigned reading of a 32-bit code, so -1 and 4294967295 both
    // print as FFFFFFFF (-1).
    if (code >= INT32_MIN && code <= static_cast<std::int64_t>(UINT32_MAX))
    {
        const auto narrow = static_cast<std::uint32_t>(code);
        Log::Write(Log::kLevelFatal, "Assertion failed in %s (%d): %s (code = %08X (%d))", file, line, expression,
                   narrow, static_cast<std::int32_t>(narrow));
    }
    else
    {
        // The width pads with spaces, not zeros: 0x100000000 prints as seven spaces and 100000000.
        Log::Write(Log::kLevelFatal, "Assertion failed in %s (%d): %s (code = %16" PRIX64 " (%" PRId64 "))", file,
                   line, expression, static_cast<std::uint64_t>(code), code);
    }
    Platform::TerminateNow(-1);
}
