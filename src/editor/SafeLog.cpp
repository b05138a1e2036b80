/*
 * Formats a line into a stack buffer and logs it, turning an exception from the log into a count.
 */
#include "editor/SafeLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "base/Log.h"

namespace Editor
{
    namespace
    {
        std::atomic<unsigned long> g_Unlogged{0};
    }

    void SafeLogLine(const char* format, ...) noexcept
    {
        char line[Log::kLineBufferSize];
        std::va_list args;
        va_start(args, format);
        std::vsnprintf(line, sizeof line, format, args);
        va_end(args);
        try
        {
            // Passed through "%s" because the line is already formatted: a percent sign in it must
            // not be read as a conversion.
            LogLine("%s", line);
        }
        catch (...)
        {
            // The log is what failed: the count is all that can be kept.
            g_Unlogged.fetch_add(1, std::memory_order_relaxed);
        }
    }

    unsigned long UnloggedLines() noexcept
    {
        return g_Unlogged.load(std::memory_order_relaxed);
    }
}
