/*
 * Installs function hooks in two steps on the detour layer and reaches comctl32 and dwmapi through
 * pointers resolved at run time. HookFunction chains CreateHook and EnableHook, and both steps
 * first ask the refusal callback, held in an atomic. The window wrappers share one table of
 * pointers, filled on the first call and constant afterwards. They test the pointers they depend
 * on, so a missing library becomes a failure value or the default procedure.
 */
#include "editor/win/WinSupport.h"

#include <cstring>

#include "hook/Detour.h"

namespace Editor
{
    namespace
    {
        std::atomic<HookRefusal> g_Refusal{nullptr};

        bool Refused(void* target, HookStep step)
        {
            // Read once into a local: a SetHookRefusal(nullptr) between the test and the call
            // cannot turn the call into one through null.
            const HookRefusal refusal = g_Refusal.load();
            return refusal && refusal(target, step);
        }
    }

    void SetHookRefusal(HookRefusal refusal)
    {
        g_Refusal = refusal;
    }

    bool CreateHook(void* target, void* detour, std::atomic<void*>& original)
    {
        const Hook::Status init = Hook::Initialize();
        if (init != Hook::Status::Ok && init != Hook::Status::AlreadyInitialized)
            return false;
        if (Refused(target, HookStep::Create))
            return false;
        void* trampoline = nullptr;
        if (Hook::Create(target, detour, &trampoline) != Hook::Status::Ok)
            return false;
        // Written only after creation succeeded, so a refused or failed hook leaves the caller's
        // previous value in place.
        original = trampoline;
        return true;
    }

    bool EnableHook(void* target)
    {
        if (Refused(target, HookStep::Enable))
            return false;
        return Hook::Enable(target) == Hook::Status::Ok;
    }

    bool HookFunction(void* target, void* detour, std::atomic<void*>& original)
    {
        // When enabling fails, the created hook and the published original both remain; false does
        // not mean that nothing was done.
        return CreateHook(target, detour, original) && EnableHook(target);
    }

    HMODULE LoadSystemLibrary(const char* name)
    {
        char path[MAX_PATH];
        const UINT length = ::GetSystemDirectoryA(path, MAX_PATH);
        // On success the length excludes the terminator; when the buffer is too small it is the
        // size needed, and `path` is not usable.
        if (length == 0 || length >= MAX_PATH)
            return nullptr;
        const std::size_t tail = std::strlen(name) + 1; // "\\" + name
        // The tail counts the terminator. "C:\Windows\system32" (19) and "comctl32.dll" (tail 13)
        // fill 19 + 1 + 13 = 33 bytes; a sum of 259 fills the buffer exactly.
        if (length + tail >= MAX_PATH)
            return nullptr;
        path[length] = '\\';
        std::memcpy(path + length + 1, name, tail);
        return ::LoadLibraryA(path);
    }

    namespace
    {
        template <typename F>
        F Lookup(const char* library, const char* name)
        {
            // A module of that name already in the process is used first; the system folder is the
            // fallback.
            HMODULE module = ::GetModuleHandleA(library);
            if (!module)
                module = LoadSystemLibrary(library);
            return module ? reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(module, name))) : nullptr;
        }

        using SetSubclassFn = BOOL(WINAPI*)(HWND, SUBCLASSPROC, UINT_PTR, DWORD_PTR);
        using RemoveSubclassFn = BOOL(WINAPI*)(HWND, SUBCLASSPROC, UINT_PTR);
        using DefSubclassFn = LRESULT(WINAPI*)(HWND, UINT, WPARAM, LPARAM);
        using ExtendFrameFn = HRESULT(WINAPI*)(HWND, const MARGINS*);

        struct Functions
        {
            SetSubclassFn setSubclass = Lookup<SetSubclassFn>("comctl32.dll", "SetWindowSubclass");
            RemoveSubclassFn removeSubclass = Lookup<RemoveSubclassFn>("comctl32.dll", "RemoveWindowSubclass");
            DefSubclassFn defSubclass = Lookup<DefSubclassFn>("comctl32.dll", "DefSubclassProc");
            ExtendFrameFn extendFrame = Lookup<ExtendFrameFn>("dwmapi.dll", "DwmExtendFrameIntoClientArea");
        };

        const Functions& Get()
        {
            // Initialised once even when threads race here. A lookup that failed stays null for
            // the rest of the process.
            static const Functions functions;
            return functions;
        }
    }

    BOOL SetSubclass(HWND window, SUBCLASSPROC proc, UINT_PTR id, DWORD_PTR data)
    {
        const Functions& f = Get();
        // Without the default processing a subclass could not pass messages on.
        return f.setSubclass && f.defSubclass && f.removeSubclass ? f.setSubclass(window, proc, id, data) : FALSE;
    }

    BOOL RemoveSubclass(HWND window, SUBCLASSPROC proc, UINT_PTR id)
    {
        const Functions& f = Get();
        return f.removeSubclass ? f.removeSubclass(window, proc, id) : FALSE;
    }

    LRESULT DefSubclass(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        const Functions& f = Get();
        return f.defSubclass ? f.defSubclass(window, message, wParam, lParam)
                             : ::DefWindowProcA(window, message, wParam, lParam);
    }

    HRESULT ExtendFrameIntoClientArea(HWND window, const MARGINS* margins)
    {
        const Functions& f = Get();
        return f.extendFrame ? f.extendFrame(window, margins) : E_NOTIMPL;
    }

    bool ProcessEnding()
    {
        using ShutdownFn = BOOLEAN(WINAPI*)();
        // Only the address is cached; the shutdown state is asked afresh on each call.
        static const auto fn = reinterpret_cast<ShutdownFn>(
            reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("ntdll.dll"), "RtlDllShutdownInProgress")));
        return fn && fn();
    }
}
