// The editor's log line where nothing may pass: a destructor, a hook, a
// window procedure, the editor thread's end.
#pragma once

namespace Editor
{
    // Logs the printf-style line (as LogLine) and never throws. Writing the
    // line may itself fail (the log's memory or lock): that failure cannot be
    // logged, so it is counted instead.
    void SafeLogLine(const char* format, ...) noexcept __attribute__((format(printf, 1, 2)));
    // The lines SafeLogLine could not write.
    unsigned long UnloggedLines() noexcept;
}
