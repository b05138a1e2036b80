// What the editor's Windows side shares: loading a library from the system
// folder, releasing COM objects, hooking a function, and whether the process
// is already ending.
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <dwmapi.h>

#include <atomic>

namespace Editor
{
    // LoadLibrary of <system folder>\<name>; null when the folder is not
    // available, the path does not fit 260 characters or the load fails.
    HMODULE LoadSystemLibrary(const char* name);

    // The function `name` of the system folder's `library`, loaded from there
    // (never a same-named library loaded from elsewhere); null when either is
    // not found.
    template <typename F>
    F SystemFunction(const char* library, const char* name)
    {
        HMODULE module = LoadSystemLibrary(library);
        return module ? reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(module, name))) : nullptr;
    }

    // Releases a COM object and forgets it (nothing for null).
    template <typename T>
    void Release(T*& object)
    {
        if (object)
            object->Release();
        object = nullptr;
    }

    // Hooks the function `target` with `detour` on the detour layer (which is
    // initialised first; one initialised already counts as ready) and
    // publishes the callable original in `original` before the hook is
    // enabled. True only when the hook was both created and enabled.
    bool HookFunction(void* target, void* detour, std::atomic<void*>& original);
    // The two steps apart, for hooks that go live together: CreateHook
    // publishes the original and writes nothing to the target; EnableHook
    // writes its entry jump.
    bool CreateHook(void* target, void* detour, std::atomic<void*>& original);
    bool EnableHook(void* target);

    // A step of a hook the tests make the detour layer refuse (null: none,
    // as in the game), so that a half-made install can be played.
    enum class HookStep
    {
        Create,
        Enable,
    };
    using HookRefusal = bool (*)(void* target, HookStep step);
    void SetHookRefusal(HookRefusal refusal);

    // Window subclassing (comctl32) and the frame extension (dwmapi), looked
    // up in the system folder's libraries on first use: the plug-in links
    // neither, so that loading it loads nothing the game does not. A function
    // that cannot be found answers FALSE (or E_NOTIMPL); DefSubclass falls
    // back to the default window procedure.
    BOOL SetSubclass(HWND window, SUBCLASSPROC proc, UINT_PTR id, DWORD_PTR data);
    BOOL RemoveSubclass(HWND window, SUBCLASSPROC proc, UINT_PTR id);
    LRESULT DefSubclass(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    HRESULT ExtendFrameIntoClientArea(HWND window, const MARGINS* margins);

    // True while the process is being torn down after its other threads were
    // ended (the library's detach at process exit). The graphics and input
    // libraries' worker threads are gone then, so releasing their objects
    // could wait for ever: teardown drops its references instead.
    bool ProcessEnding();
}
