/*
 * Condenses a file's last write time and size into one 64-bit number, so a change to either
 * normally changes the stamp; on failure it returns false and leaves `stamp` untouched.
 */
#include <filesystem>
#include <system_error>

#include "platform/Platform.h"

namespace Platform
{
    bool FileStamp(const std::string& path, std::uint64_t& stamp)
    {
        std::error_code error;
        const auto time = std::filesystem::last_write_time(path, error);
        if (error)
            return false;
        const auto size = std::filesystem::file_size(path, error);
        if (error)
            return false;
        const auto ticks = static_cast<std::uint64_t>(time.time_since_epoch().count());
        stamp = ticks * 1000003u ^ static_cast<std::uint64_t>(size);
        return true;
    }
}
