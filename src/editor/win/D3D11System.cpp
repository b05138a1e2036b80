#include "editor/win/D3D11System.h"

#include <exception>

#include "base/Log.h"
#include "editor/DirtyLoader.h"
#include "editor/Menu.h"
#include "editor/SafeLog.h"
#include "editor/win/MenuFailure.h"
#include "editor/win/WinSupport.h"
#include "game/GameLayout.h"

namespace
{
    using CreateDeviceAndSwapChainFn = HRESULT(WINAPI*)(IDXGIAdapter*, D3D_DRIVER_TYPE, HMODULE, UINT,
                                                        const D3D_FEATURE_LEVEL*, UINT, UINT,
                                                        const DXGI_SWAP_CHAIN_DESC*, IDXGISwapChain**,
                                                        ID3D11Device**, D3D_FEATURE_LEVEL*, ID3D11DeviceContext**);
    using PresentFn = HRESULT(STDMETHODCALLTYPE*)(IDXGISwapChain*, UINT, UINT);
    using ResizeBuffersFn = HRESULT(STDMETHODCALLTYPE*)(IDXGISwapChain*, UINT, UINT, UINT, DXGI_FORMAT, UINT);

    // Resolved once and kept.
    CreateDeviceAndSwapChainFn g_CreateDeviceAndSwapChain = nullptr;

    constexpr UINT kSdkVersion = 7;
    constexpr const char* kDummyClass = "DXGIdummy";

    using Editor::Release;

    // A windowed swap chain of `buffers` B8G8R8A8 buffers on `window`, one
    // sample each, discarded on present.
    DXGI_SWAP_CHAIN_DESC SwapChainDesc(HWND window, UINT width, UINT height, DXGI_RATIONAL refreshRate, UINT buffers,
                                       UINT flags)
    {
        DXGI_SWAP_CHAIN_DESC desc{};
        desc.BufferDesc.Width = width;
        desc.BufferDesc.Height = height;
        desc.BufferDesc.RefreshRate = refreshRate;
        desc.BufferDesc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
        desc.BufferDesc.ScanlineOrdering = DXGI_MODE_SCANLINE_ORDER_UNSPECIFIED;
        desc.BufferDesc.Scaling = DXGI_MODE_SCALING_UNSPECIFIED;
        desc.SampleDesc = {1, 0};
        desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
        desc.BufferCount = buffers;
        desc.OutputWindow = window;
        desc.Windowed = TRUE;
        desc.SwapEffect = DXGI_SWAP_EFFECT_DISCARD;
        desc.Flags = flags;
        return desc;
    }
}

// The hooks are static functions called with the game's arguments only, so they reach the object
// through here. It is built on the first call and destroyed at process exit.
D3D11System& D3D11System::Get()
{
    static D3D11System system;
    return system;
}

D3D11System::~D3D11System()
{
    try
    {
        Unload();
    }
    catch (...)
    {
        Editor::SafeLogLine(" D3D11System Failure:\t\tUnload at teardown");
    }
    // At process exit the menu stays as it is: a thread ended while it read
    // the reference could have left the reference's own lock taken.
    if (!Editor::ProcessEnding())
        m_pMenu.store(nullptr);
}

bool D3D11System::Load(HWND window, int width, int height, bool hookPresent)
{
    // The exchange lets one caller through until Unload clears the flag; the others return at
    // once.
    if (m_IsLoaded.exchange(true))
        return true;
    LogLine(" D3D11System Loading...");
    Editor::CheckDirtyLoader("d3d11.dll");
    Editor::CheckDirtyLoader("dxgi.dll");

    if (!g_CreateDeviceAndSwapChain)
        g_CreateDeviceAndSwapChain =
            Editor::SystemFunction<CreateDeviceAndSwapChainFn>("d3d11.dll", "D3D11CreateDeviceAndSwapChain");
    if (!g_CreateDeviceAndSwapChain)
        return false;
    // Window and size matter to the overlay only. With the hook, the window comes later from the
    // game's swap chain, in PresentFrame.
    return hookPresent ? InstallPresentHook() : CreateOverlayDevice(window, width, height);
}

bool D3D11System::CreateOverlayDevice(HWND window, int width, int height)
{
    // Two buffers of the game's client size at 60 Hz.
    const DXGI_SWAP_CHAIN_DESC desc =
        SwapChainDesc(window, static_cast<UINT>(width), static_cast<UINT>(height), DXGI_RATIONAL{60, 1}, 2, 0);
    const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_0};
    D3D_FEATURE_LEVEL obtained{};
    if (g_CreateDeviceAndSwapChain(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, levels, 2, kSdkVersion, &desc,
                                   &m_pSwapChain, &m_pDevice, &obtained, &m_pContext) != S_OK)
        return false;

    IDXGIFactory1* factory = nullptr;
    if (SUCCEEDED(m_pSwapChain->GetParent(__uuidof(IDXGIFactory1), reinterpret_cast<void**>(&factory))))
    {
        factory->MakeWindowAssociation(window, DXGI_MWA_NO_ALT_ENTER);
        factory->Release();
    }
    CreateRenderTarget();
    LogLine("   DirectX WindowHandle:\t\t0x%016llX",
            static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(window)));
    LogLine("   DeviceAndSwapChain:\t\tCreated");
    LogLine(" D3D11System Loaded.");
    return true;
}

bool D3D11System::InstallPresentHook()
{
    HINSTANCE instance = ::GetModuleHandleA(nullptr);
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = ::DefWindowProcA;
    wc.hInstance = instance;
    wc.lpszClassName = kDummyClass;
    ::RegisterClassExA(&wc);
    HWND dummy = ::CreateWindowExA(WS_EX_NOACTIVATE, kDummyClass, "", WS_DISABLED, 0, 0, 0, 0, nullptr, nullptr,
                                   instance, nullptr);
    if (!dummy)
    {
        ::UnregisterClassA(kDummyClass, instance);
        return false;
    }

    // One buffer of the window's size and no refresh rate: the swap chain
    // lives only for its function table.
    const DXGI_SWAP_CHAIN_DESC desc =
        SwapChainDesc(dummy, 0, 0, DXGI_RATIONAL{0, 0}, 1, DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH);
    IDXGISwapChain* swapChain = nullptr;
    ID3D11Device* device = nullptr;
    ID3D11DeviceContext* context = nullptr;
    if (FAILED(g_CreateDeviceAndSwapChain(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, kSdkVersion,
                                          &desc, &swapChain, &device, nullptr, &context)))
    {
        ::DestroyWindow(dummy);
        ::UnregisterClassA(kDummyClass, instance);
        return false;
    }

    // Every swap chain of the process shares these functions.
    m_PresentTarget = Game::VirtualSlot(swapChain, kPresentEntry);
    m_ResizeBuffersTarget = Game::VirtualSlot(swapChain, kResizeBuffersEntry);

    // Both hooks are made first and go live only together: a present hook
    // without the resize hook would hold the back buffer through a resize.
    // Should the second fail to go live after the first, the live one passes
    // every call straight to the game (m_HooksLive stays false).
    bool hooked = Editor::CreateHook(m_PresentTarget, reinterpret_cast<void*>(&PresentHook), m_PresentTrampoline);
    if (!hooked)
        LogLine(" D3D11System Failure:\t\t[IDXGISwapChain] Present not hooked");
    else if (!(hooked = Editor::CreateHook(m_ResizeBuffersTarget, reinterpret_cast<void*>(&ResizeBuffersHook),
                                           m_ResizeBuffersTrampoline)))
        LogLine(" D3D11System Failure:\t\t[IDXGISwapChain] ResizeBuffers not hooked");
    else if (!(hooked = Editor::EnableHook(m_PresentTarget) && Editor::EnableHook(m_ResizeBuffersTarget)))
        LogLine(" D3D11System Failure:\t\t[IDXGISwapChain] hooks not enabled, presents pass through");
    if (hooked)
    {
        m_HooksLive = true;
        // Written once both are in place: from this line on every present
        // and resize goes through them.
        LogLine("   MH_CreateHook:\t\t\t[IDXGISwapChain] Present");
        LogLine("   MH_CreateHook:\t\t\t[IDXGISwapChain] ResizeBuffers");
    }

    Release(swapChain);
    Release(device);
    Release(context);
    ::DestroyWindow(dummy);
    ::UnregisterClassA(kDummyClass, instance);
    if (!hooked)
        return false;
    LogLine(" D3D11System Loaded.");
    return true;
}

// Makes the view on back buffer 0. The old view must be released first, since the new pointer
// simply overwrites the member. It takes no lock, so callers that share the objects with another
// thread hold m_FrameLock.
bool D3D11System::CreateRenderTarget()
{
    if (!m_pSwapChain || !m_pDevice)
        return false;
    ID3D11Texture2D* buffer = nullptr;
    if (FAILED(m_pSwapChain->GetBuffer(0, __uuidof(ID3D11Texture2D), reinterpret_cast<void**>(&buffer))))
        return false;
    const HRESULT hr = m_pDevice->CreateRenderTargetView(buffer, nullptr, &m_pRenderTargetView);
    // The view keeps its own reference to the buffer; this one would otherwise stay behind and
    // make a later ResizeBuffers fail.
    buffer->Release();
    return SUCCEEDED(hr);
}

void D3D11System::ReleaseRenderTarget() { Release(m_pRenderTargetView); }

void D3D11System::ResizeOverlay(UINT width, UINT height)
{
    std::lock_guard<std::timed_mutex> guard(m_FrameLock);
    if (!m_pSwapChain)
        return;
    ReleaseRenderTarget();
    m_pSwapChain->ResizeBuffers(0, width, height, DXGI_FORMAT_UNKNOWN, 0);
    CreateRenderTarget();
}

// Takes no lock itself: both callers already hold m_FrameLock, which one thread cannot take twice.
void D3D11System::ReleaseDeviceObjects()
{
    Release(m_pRenderTargetView);
    Release(m_pSwapChain);
    Release(m_pContext);
    Release(m_pDevice);
}

void D3D11System::Unload()
{
    if (!m_IsLoaded.exchange(false))
        return;
    if (Editor::ProcessEnding())
    {
        // The other threads are gone, the render thread perhaps inside a
        // hook holding the frame lock, and the libraries' threads with them:
        // the references are let go unreleased and no lock is taken.
        m_pRenderTargetView = nullptr;
        m_pSwapChain = nullptr;
        m_pContext = nullptr;
        m_pDevice = nullptr;
    }
    else
    {
        std::lock_guard<std::timed_mutex> guard(m_FrameLock);
        ReleaseDeviceObjects();
    }
    LogLine("   D3D11System Unloaded.");
}

void D3D11System::HookFailed(const char* what) noexcept
{
    if (Editor::FailMenu())
        Editor::SafeLogLine(" D3D11System Failure:\t\t%s, the game's frames go on unchanged", what);
}

void D3D11System::PresentFrame(IDXGISwapChain* swapChain)
{
    if (m_MenuReady)
    {
        const std::shared_ptr<Systems::UISystem> menu = m_pMenu.load();
        // The menu is drawn into the game's current swap chain: one on the
        // game's window that is not the menu's is followed.
        if (swapChain != m_pSwapChain && (!menu || !FollowSwapChain(swapChain, *menu)))
            return;
        if (menu)
        {
            menu->NewFrame();
            menu->Update();
            menu->Render();
        }
        return;
    }

    // First frames: the game's device, context, window and back buffer, then
    // the menu. A failed attempt is made again later: at once the first time,
    // then after twice as many presents each time (30, 60, ... 960: about half
    // a minute in all at 60 frames a second), so that a menu that cannot load
    // costs no frame time and fills no log; after the last the editor is off.
    if (m_MenuAttempts > 0)
    {
        if (m_MenuAttempts > kMenuRetries)
            return;
        if (++m_PresentsSinceAttempt < (30u << (m_MenuAttempts - 1)))
            return;
    }
    m_PresentsSinceAttempt = 0;
    ReleaseDeviceObjects();
    m_pSwapChain = swapChain;
    m_pSwapChain->AddRef();
    if (FAILED(swapChain->GetDevice(__uuidof(ID3D11Device), reinterpret_cast<void**>(&m_pDevice))))
    {
        m_pDevice = nullptr;
        return;
    }
    m_pDevice->GetImmediateContext(&m_pContext);
    DXGI_SWAP_CHAIN_DESC desc{};
    if (SUCCEEDED(swapChain->GetDesc(&desc)))
        m_Window = desc.OutputWindow;
    LogLine("   DirectX WindowHandle:\t\t0x%016llX",
            static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(m_Window)));
    CreateRenderTarget();

    std::shared_ptr<Systems::UISystem> menu = Menu::CreateMenu(m_Window);
    if (menu && menu->Load())
    {
        m_pMenu.store(std::move(menu));
        m_MenuReady = true;
        return;
    }
    if (++m_MenuAttempts > kMenuRetries)
        LogLine(" UIMenu Failed:\t\t\tgiven up after %u attempts, no editor in this session", m_MenuAttempts);
}

bool D3D11System::FollowSwapChain(IDXGISwapChain* swapChain, Systems::UISystem& menu)
{
    DXGI_SWAP_CHAIN_DESC desc{};
    if (FAILED(swapChain->GetDesc(&desc)) || desc.OutputWindow != m_Window)
        return false; // another window's
    ID3D11Device* device = nullptr;
    if (FAILED(swapChain->GetDevice(__uuidof(ID3D11Device), reinterpret_cast<void**>(&device))) || !device)
        return false;
    // The old swap chain is let go (our view of its buffer with it), so that
    // the game's release of it is its end.
    ReleaseRenderTarget();
    Release(m_pSwapChain);
    m_pSwapChain = swapChain;
    m_pSwapChain->AddRef();
    if (device != m_pDevice)
    {
        Release(m_pContext);
        Release(m_pDevice);
        m_pDevice = device;
        m_pDevice->GetImmediateContext(&m_pContext);
    }
    else
    {
        device->Release();
    }
    menu.RebuildDeviceObjects();
    CreateRenderTarget();
    LogLine("   DirectX SwapChain:\t\t0x%016llX, the game's new one on its window",
            static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(swapChain)));
    return true;
}

HRESULT STDMETHODCALLTYPE D3D11System::PresentHook(IDXGISwapChain* swapChain, UINT syncInterval, UINT flags)
{
    D3D11System& self = Get();
    self.m_HookedPresents.fetch_add(1, std::memory_order_relaxed);
    self.m_PresentThread.store(::GetCurrentThreadId(), std::memory_order_relaxed);
    if (self.m_HooksLive.load(std::memory_order_acquire) && !Editor::MenuFailed().load(std::memory_order_relaxed) &&
        swapChain)
    {
        // Never waits: a resize in progress on another thread skips the menu
        // for this frame.
        std::unique_lock<std::timed_mutex> lock(self.m_FrameLock, std::try_to_lock);
        if (lock.owns_lock())
        {
            try
            {
                self.PresentFrame(swapChain);
            }
            catch (const std::exception& e)
            {
                self.HookFailed(e.what());
            }
            catch (...)
            {
                self.HookFailed("PresentHook");
            }
        }
    }
    const auto original = reinterpret_cast<PresentFn>(self.m_PresentTrampoline.load());
    return original ? original(swapChain, syncInterval, flags) : S_OK;
}

HRESULT STDMETHODCALLTYPE D3D11System::ResizeBuffersHook(IDXGISwapChain* swapChain, UINT bufferCount, UINT width,
                                                         UINT height, DXGI_FORMAT format, UINT flags)
{
    D3D11System& self = Get();
    const auto original = reinterpret_cast<ResizeBuffersFn>(self.m_ResizeBuffersTrampoline.load());
    if (!original)
        return DXGI_ERROR_INVALID_CALL;
    if (!self.m_HooksLive.load(std::memory_order_acquire))
        return original(swapChain, bufferCount, width, height, format, flags);
    std::unique_lock<std::timed_mutex> lock(self.m_FrameLock, std::defer_lock);
    if (!lock.try_lock_for(kResizeWait))
    {
        // A frame that does not let go: the menu is given up (no later frame
        // draws it or makes the view again) and the resize is the game's
        // alone; our view, still in that frame's hands, may make it fail.
        self.HookFailed("ResizeBuffersHook: a frame held the frame lock");
        return original(swapChain, bufferCount, width, height, format, flags);
    }
    const bool ours = swapChain && swapChain == self.m_pSwapChain;
    // The view holds the back buffer, which must be let go before the
    // resize; made again after it while the menu is on.
    if (ours)
        self.ReleaseRenderTarget();
    const HRESULT hr = original(swapChain, bufferCount, width, height, format, flags);
    if (ours && !Editor::MenuFailed().load(std::memory_order_relaxed))
    {
        try
        {
            self.CreateRenderTarget();
        }
        catch (...)
        {
            self.HookFailed("ResizeBuffersHook");
        }
    }
    return hr;
}
