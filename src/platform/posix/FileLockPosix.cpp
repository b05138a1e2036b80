// POSIX side of the locks saves take turns with, and of the names beside a
// file: flock() locks, which belong to the open file (so every hard-linked
// name of one file sees them) and which readers never notice.
#include "platform/Platform.h"
#include "platform/posix/PlainFile.h"

#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform
{
    namespace
    {
        int Fd(std::intptr_t handle) { return static_cast<int>(handle); }

        bool Injected(const std::string& path)
        {
            switch (FaultFor(FileOp::Lock, path))
            {
            case FileFault::None: return false;
            case FileFault::DiskFull: errno = ENOSPC; break;
            case FileFault::ReadOnly: errno = EROFS; break;
            case FileFault::AccessDenied: errno = EACCES; break;
            case FileFault::IoError: errno = EIO; break;
            }
            return true;
        }

        // True when the path still leads to the open file.
        bool SameFile(int fd, const std::string& path)
        {
            struct stat locked, named;
            return ::fstat(fd, &locked) == 0 && ::stat(path.c_str(), &named) == 0 &&
                   locked.st_dev == named.st_dev && locked.st_ino == named.st_ino;
        }

        // Opens with `flags`, takes flock on it and checks that the path
        // still leads to it: a holder that removes or replaces the file as it
        // lets go leaves the file locked here no longer the one at the path,
        // and the one there now is tried.
        FileLock::Result LockOpened(const std::string& path, int flags, std::intptr_t& handle)
        {
            for (int attempt = 0; attempt < 8; ++attempt)
            {
                const int fd = OpenPlainFile(path, flags, 0644);
                if (fd < 0)
                    return FileLock::Result::Failed;
                if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
                {
                    const int error = errno;
                    ::close(fd);
                    errno = error;
                    return error == EWOULDBLOCK ? FileLock::Result::Busy : FileLock::Result::Failed;
                }
                if (SameFile(fd, path))
                {
                    handle = fd;
                    return FileLock::Result::Locked;
                }
                ::close(fd);
            }
            return FileLock::Result::Busy;
        }
    }

    FileLock::~FileLock() { Unlock(); }

    bool FileLock::Held() const { return m_Handle >= 0; }

    FileLock::Result FileLock::TryLock(const std::string& path)
    {
        if (Held())
            return Result::Locked;
        if (Injected(path))
            return Result::Failed;
        const Result result = LockOpened(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, m_Handle);
        if (result == Result::Locked)
        {
            m_Path = path;
            m_OnFile = false;
        }
        return result;
    }

    FileLock::Result FileLock::TryLockFile(const std::string& path)
    {
        if (Held())
            return Result::Locked;
        if (Injected(path))
            return Result::Failed;
        // flock() covers the whole file, yet only other flock() calls see it.
        const Result result = LockOpened(path, O_RDONLY | O_CLOEXEC, m_Handle);
        if (result == Result::Locked)
        {
            m_Path = path;
            m_OnFile = true;
        }
        return result;
    }

    void FileLock::LetGoBeforeReplace() {}

    void FileLock::Unlock()
    {
        if (!Held())
            return;
        if (!m_OnFile)
            ::unlink(m_Path.c_str());
        ::close(Fd(m_Handle));
        m_Handle = -1;
    }

    bool ListFolder(const std::string& folder, std::vector<std::string>& names)
    {
        names.clear();
        DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
        if (!dir)
            return false;
        while (const dirent* entry = ::readdir(dir))
        {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        ::closedir(dir);
        return true;
    }

    long NameRoom(const std::string& path)
    {
        const std::size_t slash = path.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
        const std::size_t nameLength = slash == std::string::npos ? path.size() : path.size() - slash - 1;
        long nameMax = ::pathconf(folder.c_str(), _PC_NAME_MAX);
        if (nameMax <= 0)
            nameMax = NAME_MAX;
        const long byName = nameMax - static_cast<long>(nameLength);
        const long byPath = (PATH_MAX - 1) - static_cast<long>(path.size());
        return byName < byPath ? byName : byPath;
    }
}
