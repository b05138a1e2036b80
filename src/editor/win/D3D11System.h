// The Direct3D 11 objects the editor draws with: in overlay mode a device and
// swap chain of its own on the overlay window; in internal mode the game's,
// taken on the first present through a hook on the swap chain's present call
// (and its buffer resize, so that the view of the back buffer follows it).
#pragma once

#include <windows.h>
#include <d3d11.h>
#include <dxgi.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

#include "editor/UISystem.h"

class D3D11System
{
public:
    static D3D11System& Get();

    D3D11System() = default;
    D3D11System(const D3D11System&) = delete;
    D3D11System& operator=(const D3D11System&) = delete;
    // Teardown: Unload, then the menu reference is let go.
    ~D3D11System();

    // Editor thread. hookPresent false: a device and swap chain on `window`
    // of width x height; true: `window` is ignored and the present call of
    // every swap chain of the process is hooked.
    bool Load(HWND window, int width, int height, bool hookPresent);
    void Unload();

    // Overlay mode: the overlay window's buffers follow its new size.
    void ResizeOverlay(UINT width, UINT height);

    // The detours of the swap chain's present (entry 8) and resize-buffers
    // (entry 13) functions. Both always chain to the game's function.
    static HRESULT STDMETHODCALLTYPE PresentHook(IDXGISwapChain* swapChain, UINT syncInterval, UINT flags);
    static HRESULT STDMETHODCALLTYPE ResizeBuffersHook(IDXGISwapChain* swapChain, UINT bufferCount, UINT width,
                                                       UINT height, DXGI_FORMAT format, UINT flags);

    static constexpr std::size_t kPresentEntry = 8;
    static constexpr std::size_t kResizeBuffersEntry = 13;

    std::atomic<bool> m_IsLoaded{false};
    std::atomic<bool> m_MenuReady{false};
    HWND m_Window = nullptr;
    ID3D11Device* m_pDevice = nullptr;
    ID3D11DeviceContext* m_pContext = nullptr;
    IDXGISwapChain* m_pSwapChain = nullptr;
    ID3D11RenderTargetView* m_pRenderTargetView = nullptr;
    // Set once both hooks are in place; until then (for ever, when one could
    // not be enabled) both hooks only call the game's function.
    std::atomic<bool> m_HooksLive{false};
    std::atomic<void*> m_PresentTrampoline{nullptr};
    void* m_PresentTarget = nullptr;
    std::atomic<void*> m_ResizeBuffersTrampoline{nullptr};
    void* m_ResizeBuffersTarget = nullptr;
    // Published whole once the render thread has loaded it.
    std::atomic<std::shared_ptr<Systems::UISystem>> m_pMenu;

    // What the present hook saw: every present it chained, and the thread
    // of the last one.
    std::atomic<unsigned long> m_HookedPresents{0};
    std::atomic<DWORD> m_PresentThread{0};

private:
    bool CreateOverlayDevice(HWND window, int width, int height);
    bool InstallPresentHook();
    void PresentFrame(IDXGISwapChain* swapChain);
    // A swap chain of the game's window that is not the menu's: the menu
    // follows it (the old one let go, the view and the renderer's device
    // objects made again, one line). False for another window's.
    bool FollowSwapChain(IDXGISwapChain* swapChain, Systems::UISystem& menu);
    void ReleaseDeviceObjects();
    bool CreateRenderTarget();
    void ReleaseRenderTarget();
    // A failure inside a hook: the menu failed (Editor::FailMenu),
    // the first failure logged; the frames go on unchanged.
    void HookFailed(const char* what) noexcept;

    // Held by the present hook (which only ever tries it) while it draws and
    // by the resize hook around the game's resize (which waits for it at
    // most kResizeWait: nothing under it waits for another thread, so a
    // frame lets go of it within a frame's time).
    std::timed_mutex m_FrameLock;
    static constexpr auto kResizeWait = std::chrono::seconds(2);
    // Failed attempts at the internal mode's menu, and the presents since the
    // last one (the render thread's own).
    static constexpr unsigned kMenuRetries = 6;
    unsigned m_MenuAttempts = 0;
    unsigned m_PresentsSinceAttempt = 0;
};
