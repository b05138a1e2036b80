#include <windows.h>

#include "platform/Platform.h"

namespace Platform
{
    // One attribute query and nothing else: the settings watcher calls this
    // every second on its own thread, which the process may end at any
    // moment, so it must never hold a lock of the process (the heap's). The
    // ANSI call converts the path in the thread's own buffer.
    bool FileStamp(const std::string& path, std::uint64_t& stamp)
    {
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (!::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
            return false;
        const std::uint64_t time = (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                                   data.ftLastWriteTime.dwLowDateTime;
        const std::uint64_t size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        stamp = time * 1000003u ^ size;
        return true;
    }
}
