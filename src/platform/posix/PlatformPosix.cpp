// POSIX side of the platform layer, for the native build and its tests.
#include "platform/Platform.h"
#include "platform/posix/PlainFile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <pthread.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform
{
    // The process's working directory stands for the game folder here. A path that does not fit
    // the buffer with its terminator makes getcwd fail, and `out` then keeps its old value.
    bool GameFolder(std::string& out)
    {
        char buffer[4096];
        if (!getcwd(buffer, sizeof(buffer)))
            return false;
        out = buffer;
        return true;
    }

    // True means only that the path could be built from HOME: the mkdir result is ignored, since a
    // folder that is already there makes it fail with EEXIST. `lastError` is written only when
    // HOME is unset or empty; on success it keeps the caller's value.
    bool DocumentsFolder(std::string& out, long& result, unsigned long& lastError)
    {
        const char* home = std::getenv("HOME");
        if (!home || !*home)
        {
            result = -1;
            lastError = static_cast<unsigned long>(errno);
            return false;
        }
        out = std::string(home) + "/Documents";
        ::mkdir(out.c_str(), 0755);
        result = 0;
        return true;
    }

    // Makes one level only, so a missing parent fails. A folder that already exists also returns
    // false, with EEXIST in errno.
    bool CreateFolder(const std::string& path) { return ::mkdir(path.c_str(), 0755) == 0; }

    std::FILE* OpenExclusiveWrite(const std::string& path)
    {
        // A writer holds an exclusive advisory lock, so a second opener of the
        // same path is refused the way a sharing violation refuses it.
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0644);
        if (fd < 0)
            return nullptr;
        // The file is emptied only once the lock is held, which is why open() has no O_TRUNC: a
        // refused second opener would otherwise wipe what the first is writing. The lock lasts
        // until the returned stream is closed.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ftruncate(fd, 0) != 0)
        {
            ::close(fd);
            return nullptr;
        }
        std::FILE* file = ::fdopen(fd, "w");
        // fdopen takes over the descriptor only when it succeeds, so on failure it still has to be
        // closed here.
        if (!file)
            ::close(fd);
        return file;
    }

    namespace
    {
        int ErrnoOf(FileFault fault)
        {
            switch (fault)
            {
            case FileFault::None: return 0;
            case FileFault::DiskFull: return ENOSPC;
            case FileFault::ReadOnly: return EROFS;
            case FileFault::AccessDenied: return EACCES;
            case FileFault::IoError: return EIO;
            }
            return EIO;
        }

        // True, with errno set, when the fault hook fails this operation.
        bool Injected(FileOp op, const std::string& path)
        {
            const FileFault fault = FaultFor(op, path);
            if (fault == FileFault::None)
                return false;
            errno = ErrnoOf(fault);
            return true;
        }

        int Fd(std::intptr_t handle) { return static_cast<int>(handle); }

        // write() may take fewer bytes than asked, so the loop goes on from where it stopped: of
        // 10 bytes with 4 taken, the next call gets the remaining 6. A signal before anything was
        // written (EINTR) is a retry, not a failure. On false, part of the data may already be in
        // the file.
        bool WriteAll(int fd, const char* data, std::size_t size)
        {
            while (size > 0)
            {
                const ssize_t n = ::write(fd, data, size);
                if (n < 0)
                {
                    if (errno == EINTR)
                        continue;
                    return false;
                }
                data += n;
                size -= static_cast<std::size_t>(n);
            }
            return true;
        }

        // The folder a path names a file in ("." for a bare name).
        std::string FolderOf(const std::string& path)
        {
            // "saves/a.txt" gives "saves"; "/a.txt" gives "/", because cutting at slash 0 would
            // leave an empty name.
            const std::size_t slash = path.rfind('/');
            if (slash == std::string::npos)
                return ".";
            return slash == 0 ? "/" : path.substr(0, slash);
        }
    }

    // rename() swaps the name in one step, so others see either the old file or the new one. Both
    // paths must be on one file system. The fault hook is asked about `to`, the file being
    // replaced, and not about `from`.
    bool ReplaceFile(const std::string& from, const std::string& to)
    {
        if (Injected(FileOp::Replace, to) || std::rename(from.c_str(), to.c_str()) != 0)
            return false;
        // The rename is in the folder's own data: flush that too. Some file
        // systems refuse to flush a folder; the rename has happened anyway.
        const int folder = ::open(FolderOf(to).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder >= 0)
        {
            ::fsync(folder);
            ::close(folder);
        }
        return true;
    }

    // stat() follows links, so a link whose target is gone counts as absent, as does a path that
    // may not be looked up.
    bool PathExists(const std::string& path)
    {
        struct stat st;
        return ::stat(path.c_str(), &st) == 0;
    }

    // The return value says whether the question could be answered, not whether the file is there:
    // a missing file, or a path through something that is no folder, gives true with `exists`
    // false. False means the state is unknown, so callers must not read it as absent.
    bool QueryFile(const std::string& path, FileInfo& info)
    {
        info = {};
        struct stat st;
        if (::stat(path.c_str(), &st) != 0)
            return errno == ENOENT || errno == ENOTDIR;
        info.exists = true;
        info.regular = S_ISREG(st.st_mode);
        // Permission bits alone, since the super-user may write anything.
        info.readOnly = (st.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0;
        info.size = static_cast<std::uint64_t>(st.st_size);
        info.links = static_cast<std::uint32_t>(st.st_nlink);
        info.attributes = static_cast<std::uint32_t>(st.st_mode & 07777);
        info.owner = static_cast<std::uint32_t>(st.st_uid);
        info.group = static_cast<std::uint32_t>(st.st_gid);
        // Device and inode together identify a file: two hard-linked names give the same pair,
        // while an inode number alone can recur on another device.
        info.volume = static_cast<std::uint64_t>(st.st_dev);
        info.index = static_cast<std::uint64_t>(st.st_ino);
        return true;
    }

    // Follows links in the last part of the path until it reaches something that is no link. A
    // name that does not exist ends the walk as a success too, so a dangling link yields the path
    // it points to. `out` is set only on success.
    bool FollowLinks(const std::string& path, std::string& out)
    {
        std::string current = path;
        // Counting from 0 to 32 allows 33 looks: a chain of 32 links still resolves, while a 33rd
        // link, or a loop, ends in ELOOP.
        for (int hops = 0; hops <= 32; ++hops)
        {
            struct stat st;
            if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            {
                out = current;
                return true;
            }
            char buffer[PATH_MAX];
            const ssize_t n = ::readlink(current.c_str(), buffer, sizeof(buffer));
            if (n < 0)
                return false;
            // readlink() cuts a long target silently and adds no terminator, so a completely
            // filled buffer may hold only part of the target and is refused.
            if (static_cast<std::size_t>(n) >= sizeof(buffer))
            {
                errno = ENAMETOOLONG;
                return false;
            }
            std::string target(buffer, static_cast<std::size_t>(n));
            // A relative target counts from the link's own folder, not the working directory:
            // "/a/b/link" pointing to "../c" becomes "/a/b/../c". The ".." is left for the system
            // to resolve.
            if (target.empty() || target[0] != '/')
            {
                const std::size_t slash = current.rfind('/');
                target = (slash == std::string::npos ? std::string() : current.substr(0, slash + 1)) + target;
            }
            current = target;
        }
        errno = ELOOP;
        return false;
    }

    File::~File()
    {
        // A close error is lost here; a caller that needs to know of it must call Close() itself.
        if (IsOpen())
            ::close(Fd(m_Handle));
    }

    // Descriptor 0 is a valid one, so only negative values mean closed.
    bool File::IsOpen() const { return m_Handle >= 0; }

    // A file already open is closed first and stays closed even if the new open fails. The path is
    // kept because the later operations hand it to the fault hook.
    bool File::Open(const std::string& path, Mode mode)
    {
        if (IsOpen())
            Close();
        if (Injected(mode == Mode::CreateNew ? FileOp::Create : FileOp::Open, path))
            return false;
        int flags = O_CLOEXEC;
        switch (mode)
        {
        // O_EXCL makes creation fail if the name is taken, even by a dangling link. Both writing
        // modes refuse a link as the last part of the path, while Read follows it. WriteExisting
        // does not empty the file: old bytes past the new text stay until Truncate().
        case Mode::CreateNew: flags |= O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW; break;
        case Mode::WriteExisting: flags |= O_WRONLY | O_NOFOLLOW; break;
        case Mode::Read: flags |= O_RDONLY; break;
        }
        const int fd = OpenPlainFile(path, flags, 0666);
        if (fd < 0)
            return false;
        m_Handle = fd;
        m_Path = path;
        return true;
    }

    bool File::Write(const std::string& bytes)
    {
        if (!IsOpen())
        {
            errno = EBADF;
            return false;
        }
        const FileFault fault = FaultFor(FileOp::Write, m_Path);
        if (fault != FileFault::None)
        {
            // An injected fault still writes the first half (2 of 5 bytes), leaving the torn file
            // a real failure could leave. errno is set afterwards because these writes may change
            // it.
            WriteAll(Fd(m_Handle), bytes.data(), bytes.size() / 2);
            errno = ErrnoOf(fault);
            return false;
        }
        return WriteAll(Fd(m_Handle), bytes.data(), bytes.size());
    }

    // Reads from the current position and gathers into a local string, so `bytes` is untouched
    // unless the end is reached within the limit.
    File::ReadResult File::ReadAll(std::string& bytes, std::size_t limit)
    {
        if (!IsOpen())
        {
            errno = EBADF;
            return ReadResult::Failed;
        }
        if (Injected(FileOp::Read, m_Path))
            return ReadResult::Failed;
        std::string content;
        char buffer[65536];
        for (;;)
        {
            const ssize_t n = ::read(Fd(m_Handle), buffer, sizeof(buffer));
            if (n < 0)
            {
                if (errno == EINTR)
                    continue;
                return ReadResult::Failed;
            }
            if (n == 0)
                break;
            // The content never exceeds the limit, so this subtraction cannot wrap, whereas adding
            // the sizes could. With a limit of 100 and 90 bytes held, 10 more pass and 11 are
            // TooLarge.
            if (static_cast<std::size_t>(n) > limit - content.size())
                return ReadResult::TooLarge;
            content.append(buffer, static_cast<std::size_t>(n));
        }
        bytes.swap(content);
        return ReadResult::Done;
    }

    bool File::Truncate()
    {
        if (Injected(FileOp::Truncate, m_Path))
            return false;
        // Cuts at the current position, so it belongs after the last write: 60 bytes written from
        // the start of a 100-byte file leave 60.
        const off_t at = ::lseek(Fd(m_Handle), 0, SEEK_CUR);
        return at >= 0 && ::ftruncate(Fd(m_Handle), at) == 0;
    }

    bool File::Flush() { return !Injected(FileOp::Flush, m_Path) && ::fsync(Fd(m_Handle)) == 0; }

    bool File::TakeAttributes(const FileInfo& like)
    {
        if (Injected(FileOp::Attributes, m_Path))
            return false;
        struct stat st;
        if (::fstat(Fd(m_Handle), &st) != 0)
            return false;
        // The owner first: changing it clears the set-user and set-group bits.
        // The bits are given even when the owner cannot be.
        bool ok = true;
        // Skipped when owner and group already match, as an ordinary user may not be allowed to
        // change them.
        if ((st.st_uid != like.owner || st.st_gid != like.group) &&
            ::fchown(Fd(m_Handle), static_cast<uid_t>(like.owner), static_cast<gid_t>(like.group)) != 0)
            ok = false;
        // Keeps the fchown error across fchmod, so that a false result caused by the owner alone
        // still reports that reason.
        const int error = errno;
        if (::fchmod(Fd(m_Handle), static_cast<mode_t>(like.attributes & 07777)) != 0)
            return false;
        errno = error;
        return ok;
    }

    bool File::Close()
    {
        if (!IsOpen())
            return true;
        const int result = ::close(Fd(m_Handle));
        // Forgotten even when close() reports an error: the number may already belong to another
        // file, and a second close would hit that one.
        m_Handle = -1;
        return result == 0;
    }

    bool RemoveFile(const std::string& path)
    {
        // Removes the name only: a link goes rather than its target, and descriptors already open
        // keep working.
        return !Injected(FileOp::Remove, path) && ::unlink(path.c_str()) == 0;
    }

    std::string ErrorText(unsigned long code)
    {
        return std::generic_category().message(static_cast<int>(code));
    }

    ImageSpan MainModule() { return {}; }
    void* ModuleHandle(const char*) { return nullptr; }
    bool ModuleInfo(void*, ImageSpan& out)
    {
        out = {};
        return false;
    }

    bool ModulePathOf(const void*, char* buffer, std::size_t size)
    {
        // Leaves an empty string, so a caller that ignores the result does not read an unset
        // buffer.
        if (buffer && size != 0)
            buffer[0] = '\0';
        return false;
    }

    void ErrorBox(const char* text, const char* caption)
    {
        std::fprintf(stderr, "[%s] %s\n", caption ? caption : "", text ? text : "");
    }

    // _Exit runs no atexit handlers or static destructors, so nothing that relies on them is
    // finished.
    [[noreturn]] void TerminateNow(int exitCode) { std::_Exit(exitCode); }

    namespace
    {
        struct ThreadStart
        {
            unsigned long (*fn)(void*);
            void* arg;
        };
        void* ThreadTrampoline(void* p)
        {
            // The new thread owns the heap block. It is copied and freed before the call, so
            // nothing leaks even if the function never returns.
            ThreadStart start = *static_cast<ThreadStart*>(p);
            delete static_cast<ThreadStart*>(p);
            start.fn(start.arg);
            return nullptr;
        }
    }

    bool StartThread(unsigned long (*fn)(void*), void* arg)
    {
        auto* start = new ThreadStart{fn, arg};
        pthread_t thread;
        if (pthread_create(&thread, nullptr, ThreadTrampoline, start) != 0)
        {
            // No thread started, so nobody else will free the block.
            delete start;
            return false;
        }
        // Detached threads cannot be joined: the function's return value is dropped, and a caller
        // that must wait needs its own signal.
        pthread_detach(thread);
        return true;
    }

    // Call it straight after the failure, since later library calls may overwrite errno.
    unsigned long LastError() { return static_cast<unsigned long>(errno); }

    void DisableThreadNotifications(void*) {}

    namespace
    {
        int ToProt(Protection p)
        {
            switch (p)
            {
            case Protection::ReadOnly: return PROT_READ;
            case Protection::ReadWrite: return PROT_READ | PROT_WRITE;
            case Protection::ReadExecute: return PROT_READ | PROT_EXEC;
            case Protection::ReadWriteExecute: return PROT_READ | PROT_WRITE | PROT_EXEC;
            }
            return PROT_READ;
        }

        // The protection of the mapping that holds `address`, from
        // /proc/self/maps (Linux has no cheaper query); read-write-execute
        // when it cannot be told.
        int CurrentProtection(void* address)
        {
            const auto target = reinterpret_cast<std::uintptr_t>(address);
            int protection = PROT_READ | PROT_WRITE | PROT_EXEC;
            std::FILE* maps = std::fopen("/proc/self/maps", "r");
            if (!maps)
                return protection;
            char line[512];
            while (std::fgets(line, sizeof(line), maps))
            {
                unsigned long long begin = 0, end = 0;
                char perms[8] = {};
                if (std::sscanf(line, "%llx-%llx %7s", &begin, &end, perms) != 3)
                    continue;
                // The end address is exclusive: in "00400000-00452000 r-xp", 0x451fff belongs to
                // the mapping and 0x452000 does not. That line yields read and execute.
                if (target < begin || target >= end)
                    continue;
                protection = (perms[0] == 'r' ? PROT_READ : 0) | (perms[1] == 'w' ? PROT_WRITE : 0) |
                             (perms[2] == 'x' ? PROT_EXEC : 0);
                break;
            }
            std::fclose(maps);
            return protection;
        }

        std::uintptr_t PageStart(void* address)
        {
            const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
            // The mask works because a page size is a power of two: with 4096-byte pages, 0x12345
            // becomes 0x12000.
            return reinterpret_cast<std::uintptr_t>(address) & ~(page - 1);
        }
        std::size_t PageSpan(void* address, std::size_t size)
        {
            const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
            const std::uintptr_t start = PageStart(address);
            // Rounds the end up so that each page touched is covered: 0x20 bytes at 0x12ff0 run
            // from 0x12000 to 0x14000, two pages of 4096 bytes.
            const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(address) + size + page - 1) & ~(page - 1);
            return end - start;
        }
    }

    bool Protect(void* address, std::size_t size, Protection protection, std::uint32_t* previous)
    {
        // Must be read before mprotect changes it. It describes the mapping at `address` alone,
        // even if the range runs into another one, and holds PROT_ bits to be passed back to
        // RestoreProtection, not a Protection value.
        if (previous)
            *previous = static_cast<std::uint32_t>(CurrentProtection(address));
        return ::mprotect(reinterpret_cast<void*>(PageStart(address)), PageSpan(address, size), ToProt(protection)) == 0;
    }

    // Needs the same address and size as the Protect call, so that the same whole pages are
    // changed back.
    bool RestoreProtection(void* address, std::size_t size, std::uint32_t previous)
    {
        return ::mprotect(reinterpret_cast<void*>(PageStart(address)), PageSpan(address, size),
                          static_cast<int>(previous)) == 0;
    }

    RegionState QueryRegion(std::uintptr_t, std::size_t) { return RegionState::Unknown; }

    void* AllocateAt(void* address, std::size_t size)
    {
        void* p = ::mmap(address, size, PROT_READ | PROT_WRITE | PROT_EXEC,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
        if (p == MAP_FAILED)
            return nullptr;
        // Kernels that do not know MAP_FIXED_NOREPLACE take the address as a mere hint and may map
        // elsewhere; such a mapping is given back and counts as a failure.
        if (p != address)
        {
            ::munmap(p, size);
            return nullptr;
        }
        return p;
    }

    void* Allocate(std::size_t size)
    {
        void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        return p == MAP_FAILED ? nullptr : p;
    }

    void Free(void* address, std::size_t size)
    {
        // munmap needs the length, so the caller must keep the size it allocated with. Null is
        // ignored.
        if (address)
            ::munmap(address, size);
    }

    std::size_t AllocationGranularity() { return 0x10000; }

    void FlushInstructionCache(void*, std::size_t) {}
}
