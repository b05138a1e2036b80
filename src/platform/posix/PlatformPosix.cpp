// POSIX side of the platform layer, for the native build and its tests.
#include "platform/Platform.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <pthread.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform
{
    bool GameFolder(std::string& out)
    {
        char buffer[4096];
        if (!getcwd(buffer, sizeof(buffer)))
            return false;
        out = buffer;
        return true;
    }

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

    bool CreateFolder(const std::string& path) { return ::mkdir(path.c_str(), 0755) == 0; }

    std::FILE* OpenExclusiveWrite(const std::string& path)
    {
        // A writer holds an exclusive advisory lock, so a second opener of the
        // same path is refused the way a sharing violation refuses it.
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0644);
        if (fd < 0)
            return nullptr;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ftruncate(fd, 0) != 0)
        {
            ::close(fd);
            return nullptr;
        }
        std::FILE* file = ::fdopen(fd, "w");
        if (!file)
            ::close(fd);
        return file;
    }

    bool ReplaceFile(const std::string& from, const std::string& to)
    {
        return std::rename(from.c_str(), to.c_str()) == 0;
    }

    bool PathExists(const std::string& path)
    {
        struct stat st;
        return ::stat(path.c_str(), &st) == 0;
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
        if (buffer && size != 0)
            buffer[0] = '\0';
        return false;
    }

    void ErrorBox(const char* text, const char* caption)
    {
        std::fprintf(stderr, "[%s] %s\n", caption ? caption : "", text ? text : "");
    }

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
            delete start;
            return false;
        }
        pthread_detach(thread);
        return true;
    }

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
            return reinterpret_cast<std::uintptr_t>(address) & ~(page - 1);
        }
        std::size_t PageSpan(void* address, std::size_t size)
        {
            const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
            const std::uintptr_t start = PageStart(address);
            const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(address) + size + page - 1) & ~(page - 1);
            return end - start;
        }
    }

    bool Protect(void* address, std::size_t size, Protection protection, std::uint32_t* previous)
    {
        if (previous)
            *previous = static_cast<std::uint32_t>(CurrentProtection(address));
        return ::mprotect(reinterpret_cast<void*>(PageStart(address)), PageSpan(address, size), ToProt(protection)) == 0;
    }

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
        if (address)
            ::munmap(address, size);
    }

    std::size_t AllocationGranularity() { return 0x10000; }

    void FlushInstructionCache(void*, std::size_t) {}
}
