// Shared by the POSIX side of the platform layer: opening plain files only.
#pragma once

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform
{
    // Opens `path` with `flags` (and `mode` where it is created), as a plain
    // file only: a folder opens for reading, a device or a pipe for anything,
    // so those are closed again and fail with EISDIR or EINVAL in errno. The
    // descriptor, or -1 with errno set.
    inline int OpenPlainFile(const std::string& path, int flags, mode_t mode)
    {
        const int fd = ::open(path.c_str(), flags, mode);
        if (fd < 0)
            return -1;
        struct stat st;
        const bool statted = ::fstat(fd, &st) == 0;
        if (!statted || !S_ISREG(st.st_mode))
        {
            const int error = !statted ? errno : S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
            ::close(fd);
            errno = error;
            return -1;
        }
        return fd;
    }
}
