// The window system: finds the game window by its title, records its client
// area, prepares the renderer MenuMode asks for (an overlay window of its own,
// or the game's swap chain), subclasses the game window through a message
// hook on its thread, and runs the editor thread's loop.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "editor/UISystem.h"
#include "editor/win/MenuFailure.h"

class D3D11System;

struct ApplicationWindow
{
    HWND handle = nullptr;
    std::string name;
    std::int32_t height = 0;
    std::int32_t width = 0;
    std::int32_t posX = 0; // the client area's offset in the frame
    std::int32_t posY = 0;
};

class WindowSystem
{
public:
    // The process-wide object (the editor thread creates it).
    static WindowSystem& Get();

    WindowSystem() = default;
    WindowSystem(const WindowSystem&) = delete;
    WindowSystem& operator=(const WindowSystem&) = delete;
    // Teardown: Unload, then the menu reference is let go.
    ~WindowSystem();

    // Editor thread. True when the game window was found and the message
    // hook is installed.
    bool Load();
    // Editor thread, after Load succeeded: the input capture, then the
    // overlay loop (mode 1) or the wait for the present hook's menu (mode 2).
    void Run();
    void Unload();

    // Confines the cursor to the window's client area.
    static void ClipCursorToClient(HWND window);

    // The private message that asks the game window's thread to subclass it.
    static constexpr UINT kSubclassRequest = 0x41C;
    static constexpr UINT_PTR kSubclassId = 28;

    ApplicationWindow m_ApplicationWindow;
    std::atomic<bool> m_IsLoaded{false};
    std::atomic<bool> m_IsRunning{true};
    std::atomic<bool> m_OverlayActive{false};
    ApplicationWindow* m_pApplicationWindow = nullptr;
    std::atomic<HWND> m_OverlayWindow{nullptr};
    D3D11System* m_pD3D11System = nullptr;
    // Published whole; a reader takes its own reference before calling in.
    std::atomic<std::shared_ptr<Systems::UISystem>> m_pMenu;
    std::atomic<std::int32_t> m_MenuMode{0};
    // The frames a second the overlay loop is held to (the display's rate).
    std::atomic<int> m_OverlayRefreshRate{0};
    // Whether the game window carries the subclass (from the game window's
    // thread taking the request until the window is destroyed).
    std::atomic<bool> m_Subclassed{false};
    // The "menu failed" switch (MenuFailure.h), which the present hook sets
    // too: from then on neither the window procedures nor the present hook
    // call the menu, and the game has its input back.
    std::atomic<bool>& m_MenuFailed = Editor::MenuFailed();

    // Editor::FailMenu: true for the first failure only, which the caller
    // logs.
    bool FailMenu() noexcept;

private:
    bool CreateOverlay();
    void RunOverlay();
    void WaitForInternalMenu();
    // The menu's message handler for the window procedures. Never throws:
    // false (not consumed) without a menu, once it failed, and when the
    // handler throws (the menu failed, logged once).
    bool MenuConsumes(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept;
    void MessageFailed(const char* what) noexcept;

    static LRESULT CALLBACK GetMessageHook(int code, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                         DWORD_PTR data);
    static LRESULT CALLBACK OverlayProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
};
