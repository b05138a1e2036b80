#include <sys/stat.h>

#include "platform/Platform.h"

namespace Platform
{
    // One status query and nothing else: the settings watcher calls this
    // every second on its own thread, which the process may end at any
    // moment, so it must never hold a lock of the process (the heap's).
    bool FileStamp(const std::string& path, std::uint64_t& stamp)
    {
        struct stat st;
        if (::stat(path.c_str(), &st) != 0)
            return false;
        const auto nanoseconds = static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000000000u +
                                 static_cast<std::uint64_t>(st.st_mtim.tv_nsec);
        stamp = nanoseconds * 1000003u ^ static_cast<std::uint64_t>(st.st_size);
        return true;
    }
}
