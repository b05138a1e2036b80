// Windows side of the platform layer: the narrow Win32 functions.
#include "platform/Platform.h"

#include <windows.h>
#include <psapi.h>
#include <shlobj.h>
#include <share.h>
#include <sys/stat.h>

// <windows.h> maps this name to ReplaceFileA.
#undef ReplaceFile

#include <cstdio>
#include <new>

namespace Platform
{
    bool GameFolder(std::string& out)
    {
        char buffer[MAX_PATH + 1];
        const DWORD length = ::GetModuleFileNameA(nullptr, buffer, sizeof(buffer));
        if (length == 0 || length >= sizeof(buffer))
            return false;  // failed, or cut off
        std::string path(buffer, length);
        const std::size_t slash = path.find_last_of("\\/");
        if (slash == std::string::npos)
            return false;
        out = path.substr(0, slash);
        return true;
    }

    bool DocumentsFolder(std::string& out, long& result, unsigned long& lastError)
    {
        char buffer[MAX_PATH];
        const HRESULT hr = ::SHGetFolderPathA(nullptr, CSIDL_PERSONAL | CSIDL_FLAG_CREATE, nullptr,
                                              SHGFP_TYPE_CURRENT, buffer);
        if (FAILED(hr))
        {
            result = hr;
            lastError = ::GetLastError();
            return false;
        }
        result = hr;
        out = buffer;
        return true;
    }

    bool CreateFolder(const std::string& path) { return ::CreateDirectoryA(path.c_str(), nullptr) != FALSE; }

    std::FILE* OpenExclusiveWrite(const std::string& path) { return ::_fsopen(path.c_str(), "w", _SH_DENYWR); }

    bool ReplaceFile(const std::string& from, const std::string& to)
    {
        return ::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
    }

    bool PathExists(const std::string& path)
    {
        struct _stat64 st;
        return ::_stat64(path.c_str(), &st) == 0;
    }

    std::uint32_t VersionInfoSize(const std::string& path)
    {
        DWORD handle = 0;
        return ::GetFileVersionInfoSizeA(path.c_str(), &handle);
    }

    bool VersionInfo(const std::string& path, std::vector<std::uint8_t>& block)
    {
        if (block.empty())
            return false;
        return ::GetFileVersionInfoA(path.c_str(), 0, static_cast<DWORD>(block.size()), block.data()) != FALSE;
    }

    bool VersionQuery(const std::vector<std::uint8_t>& block, const char* subBlock, const void** value,
                      std::uint32_t* length)
    {
        LPVOID pointer = nullptr;
        UINT size = 0;
        // VerQueryValueA may convert text inside the block, hence the cast.
        const BOOL ok = ::VerQueryValueA(const_cast<std::uint8_t*>(block.data()), subBlock, &pointer, &size);
        if (value)
            *value = pointer;
        if (length)
            *length = size;
        return ok != FALSE;
    }

    ImageSpan MainModule()
    {
        ImageSpan span;
        HMODULE module = ::GetModuleHandleA(nullptr);
        MODULEINFO info{};
        if (module && ::GetModuleInformation(::GetCurrentProcess(), module, &info, sizeof(info)))
        {
            span.base = reinterpret_cast<std::uintptr_t>(info.lpBaseOfDll);
            span.size = info.SizeOfImage;
        }
        return span;
    }

    void* ModuleHandle(const char* name) { return ::GetModuleHandleA(name); }

    bool ModuleInfo(void* module, ImageSpan& out)
    {
        MODULEINFO info{};
        const BOOL ok = ::GetModuleInformation(::GetCurrentProcess(), static_cast<HMODULE>(module), &info,
                                               sizeof(info));
        out.base = reinterpret_cast<std::uintptr_t>(info.lpBaseOfDll);
        out.size = info.SizeOfImage;
        return ok != FALSE;
    }

    bool ModulePathOf(const void* address, char* buffer, std::size_t size)
    {
        if (!buffer || size == 0)
            return false;
        buffer[0] = '\0';
        HMODULE module = nullptr;
        if (!::GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                  static_cast<LPCSTR>(address), &module))
            return false;
        const DWORD n = ::GetModuleFileNameA(module, buffer, static_cast<DWORD>(size));
        if (n == 0 || n >= size)
        {
            buffer[0] = '\0';
            return false;
        }
        return true;
    }

    void ErrorBox(const char* text, const char* caption)
    {
        ::MessageBoxA(nullptr, text, caption, MB_ICONERROR | MB_OK);
    }

    [[noreturn]] void TerminateNow(int exitCode)
    {
        ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(exitCode));
        ::ExitProcess(static_cast<UINT>(exitCode));
    }

    namespace
    {
        struct ThreadStart
        {
            unsigned long (*fn)(void*);
            void* arg;
        };
        DWORD WINAPI ThreadTrampoline(LPVOID p)
        {
            ThreadStart start = *static_cast<ThreadStart*>(p);
            delete static_cast<ThreadStart*>(p);
            return static_cast<DWORD>(start.fn(start.arg));
        }
    }

    bool StartThread(unsigned long (*fn)(void*), void* arg)
    {
        auto* start = new (std::nothrow) ThreadStart{fn, arg};
        if (!start)
            return false;
        HANDLE thread = ::CreateThread(nullptr, 0, ThreadTrampoline, start, 0, nullptr);
        if (!thread)
        {
            delete start;
            return false;
        }
        ::CloseHandle(thread);
        return true;
    }

    unsigned long LastError() { return ::GetLastError(); }

    void DisableThreadNotifications(void* module) { ::DisableThreadLibraryCalls(static_cast<HMODULE>(module)); }

    namespace
    {
        DWORD ToProtect(Protection p)
        {
            switch (p)
            {
            case Protection::ReadOnly: return PAGE_READONLY;
            case Protection::ReadWrite: return PAGE_READWRITE;
            case Protection::ReadExecute: return PAGE_EXECUTE_READ;
            case Protection::ReadWriteExecute: return PAGE_EXECUTE_READWRITE;
            }
            return PAGE_READONLY;
        }
    }

    bool Protect(void* address, std::size_t size, Protection protection, std::uint32_t* previous)
    {
        DWORD old = 0;
        const BOOL ok = ::VirtualProtect(address, size, ToProtect(protection), &old);
        if (previous)
            *previous = old;
        return ok != FALSE;
    }

    bool RestoreProtection(void* address, std::size_t size, std::uint32_t previous)
    {
        DWORD old = 0;
        return ::VirtualProtect(address, size, previous, &old) != FALSE;
    }

    RegionState QueryRegion(std::uintptr_t address, std::size_t size)
    {
        MEMORY_BASIC_INFORMATION info{};
        if (::VirtualQuery(reinterpret_cast<LPCVOID>(address), &info, sizeof(info)) == 0)
            return RegionState::QueryFailed;
        if (info.State != MEM_FREE)
            return RegionState::Taken;
        const auto end = reinterpret_cast<std::uintptr_t>(info.BaseAddress) + info.RegionSize;
        return end - address >= size ? RegionState::Free : RegionState::Taken;
    }

    void* AllocateAt(void* address, std::size_t size)
    {
        void* p = ::VirtualAlloc(address, size, MEM_RESERVE | MEM_COMMIT, PAGE_EXECUTE_READWRITE);
        if (p && p != address)
        {
            ::VirtualFree(p, 0, MEM_RELEASE);
            return nullptr;
        }
        return p;
    }

    void* Allocate(std::size_t size)
    {
        return ::VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_EXECUTE_READWRITE);
    }

    void Free(void* address, std::size_t)
    {
        if (address)
            ::VirtualFree(address, 0, MEM_RELEASE);
    }

    std::size_t AllocationGranularity()
    {
        SYSTEM_INFO info;
        ::GetSystemInfo(&info);
        return info.dwAllocationGranularity;
    }

    void FlushInstructionCache(void* address, std::size_t size)
    {
        ::FlushInstructionCache(::GetCurrentProcess(), address, size);
    }
}
