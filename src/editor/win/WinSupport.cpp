#include "editor/win/WinSupport.h"

#include <cstring>

namespace Editor
{
    HMODULE LoadSystemLibrary(const char* name)
    {
        char path[MAX_PATH];
        const UINT length = ::GetSystemDirectoryA(path, MAX_PATH);
        if (length == 0 || length >= MAX_PATH)
            return nullptr;
        const std::size_t tail = std::strlen(name) + 1; // "\\" + name
        if (length + tail >= MAX_PATH)
            return nullptr;
        path[length] = '\\';
        std::memcpy(path + length + 1, name, tail);
        return ::LoadLibraryA(path);
    }

    bool ProcessEnding()
    {
        using ShutdownFn = BOOLEAN(WINAPI*)();
        static const auto fn = reinterpret_cast<ShutdownFn>(
            reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("ntdll.dll"), "RtlDllShutdownInProgress")));
        return fn && fn();
    }
}
