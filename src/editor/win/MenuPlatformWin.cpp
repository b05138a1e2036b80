// The menu on Windows: the system's windows, keys and cursor, the input
// capture, and Dear ImGui's Win32 and Direct3D 11 back ends on the editor's
// Direct3D 11 objects.
#include <windows.h>
#include <d3d11.h>
#include <d3dcommon.h>

#include <memory>
#include <new>

#include <imgui.h>
#include <imgui_impl_dx11.h>
#include <imgui_impl_win32.h>

#include "config/ConfigSystem.h"
#include "editor/Menu.h"
#include "editor/win/D3D11System.h"
#include "editor/win/DInputSystem.h"
#include "editor/win/WinSupport.h"
#include "editor/win/WindowSystem.h"

// Dear ImGui's header leaves this declaration out of its active code, to keep windows.h types out
// of it, so the user of the function declares it.
extern IMGUI_IMPL_API LRESULT ImGui_ImplWin32_WndProcHandler(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);

// The renderer back end compiles its two small shaders with D3DCompile. The
// plug-in links no graphics library (loading it loads nothing the game does
// not, and never a same-named library from the game folder): the call goes
// to the system folder's compiler, looked up on first use.
extern "C" HRESULT WINAPI D3DCompile(LPCVOID data, SIZE_T size, LPCSTR sourceName, const D3D_SHADER_MACRO* defines,
                                     ID3DInclude* include, LPCSTR entryPoint, LPCSTR target, UINT flags1,
                                     UINT flags2, ID3DBlob** code, ID3DBlob** errors)
{
    using CompileFn = HRESULT(WINAPI*)(LPCVOID, SIZE_T, LPCSTR, const D3D_SHADER_MACRO*, ID3DInclude*, LPCSTR,
                                       LPCSTR, UINT, UINT, ID3DBlob**, ID3DBlob**);
    // The static keeps the result of the first lookup, a failed one included, so the library is
    // not searched for again.
    static const CompileFn compile = Editor::SystemFunction<CompileFn>("d3dcompiler_47.dll", "D3DCompile");
    // A failure code lets the caller treat this as a shader that did not compile, where a call
    // through null would crash.
    if (!compile)
        return E_NOTIMPL;
    return compile(data, size, sourceName, defines, include, entryPoint, target, flags1, flags2, code, errors);
}

namespace
{
    class WinMenuPlatform final : public Menu::MenuPlatform
    {
    public:
        void* ForegroundWindow() override { return ::GetForegroundWindow(); }
        void* GameWindow() override { return WindowSystem::Get().m_ApplicationWindow.handle; }
        // The top bit means the key is down now; the lowest bit, a press since an earlier call, is
        // masked out. So 0x8001 counts as held and 0x0001 does not.
        bool KeyHeld(int virtualKey) override { return (::GetAsyncKeyState(virtualKey) & 0x8000) != 0; }
        bool WindowVisible(void* window) override { return ::IsWindowVisible(static_cast<HWND>(window)) != FALSE; }
        void ShowWindow(void* window, bool show) override
        {
            ::ShowWindow(static_cast<HWND>(window), show ? SW_SHOW : SW_HIDE);
        }
        void SetForegroundWindow(void* window) override { ::SetForegroundWindow(static_cast<HWND>(window)); }
        // Windows keeps a counter here, not an on/off state: each call moves it by one and the
        // cursor shows while it is 0 or more. Calls to show and to hide therefore have to balance.
        void ShowSystemCursor(bool show) override { ::ShowCursor(show ? TRUE : FALSE); }
        void SetInputBlocked(bool blocked) override { DInputSystem::Get().SetInputBlocked(blocked); }
        bool ProcessEnding() override { return Editor::ProcessEnding(); }
        std::string WindowsFolder() override
        {
            char folder[MAX_PATH] = {};
            const UINT length = ::GetWindowsDirectoryA(folder, MAX_PATH);
            // On success the length excludes the terminator; when the buffer is too small it is
            // the size needed instead. "C:\Windows" gives 10 and is returned, while a result of
            // 300 gives an empty string.
            return length > 0 && length < MAX_PATH ? std::string(folder, length) : std::string();
        }
        bool FileExists(const std::string& path) override
        {
            // A folder of that name does not count as a file.
            const DWORD attributes = ::GetFileAttributesA(path.c_str());
            return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
        }

        int MaxTextureSize() override
        {
            ID3D11Device* device = D3D11System::Get().m_pDevice;
            // No device yet: the smallest limit of the levels the editor asks for.
            const D3D_FEATURE_LEVEL level = device ? device->GetFeatureLevel() : D3D_FEATURE_LEVEL_10_0;
            if (level >= D3D_FEATURE_LEVEL_11_0)
                return D3D11_REQ_TEXTURE2D_U_OR_V_DIMENSION; // 16384
            if (level >= D3D_FEATURE_LEVEL_10_0)
                return 8192;
            if (level >= D3D_FEATURE_LEVEL_9_3)
                return 4096;
            return 2048;
        }
        bool InitBackends(void* window) override
        {
            D3D11System& d3d = D3D11System::Get();
            if (!ImGui_ImplWin32_Init(window))
                return false;
            m_Win32 = true;
            if (!d3d.m_pDevice || !d3d.m_pContext || !ImGui_ImplDX11_Init(d3d.m_pDevice, d3d.m_pContext))
                return false;
            m_DX11 = true;
            m_Device = d3d.m_pDevice;
            return true;
        }
        void ShutdownBackends() override
        {
            if (m_DX11)
                ImGui_ImplDX11_Shutdown();
            if (m_Win32)
                ImGui_ImplWin32_Shutdown();
            m_DX11 = m_Win32 = false;
        }
        void RebuildRenderer() override
        {
            D3D11System& d3d = D3D11System::Get();
            if (!m_DX11)
                return;
            if (m_Device == d3d.m_pDevice)
            {
                ImGui_ImplDX11_InvalidateDeviceObjects(); // made again at the next new frame
                return;
            }
            // Another device: the back end lets go of the old one and takes the new.
            ImGui_ImplDX11_Shutdown();
            m_DX11 = d3d.m_pDevice && d3d.m_pContext && ImGui_ImplDX11_Init(d3d.m_pDevice, d3d.m_pContext);
            m_Device = m_DX11 ? d3d.m_pDevice : nullptr;
        }
        std::intptr_t BackendMessage(void* window, unsigned message, std::uintptr_t wParam,
                                     std::intptr_t lParam) override
        {
            return ImGui_ImplWin32_WndProcHandler(static_cast<HWND>(window), message, wParam, lParam);
        }
        void BackendNewFrame() override
        {
            ImGui_ImplDX11_NewFrame(); // makes the device objects when missing
            ImGui_ImplWin32_NewFrame();
        }
        void RenderDrawData(ImDrawData* data, bool clear, const float clearColor[4], bool present) override
        {
            D3D11System& d3d = D3D11System::Get();
            ID3D11RenderTargetView* view = d3d.m_pRenderTargetView;
            // No view (a resize that could not make one again): nothing is
            // drawn this frame.
            if (!view || !d3d.m_pContext)
                return;
            d3d.m_pContext->OMSetRenderTargets(1, &view, nullptr);
            if (clear)
                d3d.m_pContext->ClearRenderTargetView(view, clearColor);
            ImGui_ImplDX11_RenderDrawData(data);
            if (present && d3d.m_pSwapChain)
                d3d.m_pSwapChain->Present(1, 0);
        }

    private:
        bool m_Win32 = false;
        bool m_DX11 = false;
        ID3D11Device* m_Device = nullptr; // the renderer back end's (compared only)
    };
}

namespace Menu
{
    // Returns null when either allocation fails. The menu takes ownership of the platform; if only
    // the menu's allocation fails, the unique_ptr still holds the platform and frees it.
    std::shared_ptr<Systems::UISystem> CreateSystemMenu(void* window)
    {
        std::unique_ptr<MenuPlatform> platform(new (std::nothrow) WinMenuPlatform());
        if (!platform)
            return nullptr;
        return std::shared_ptr<Systems::UISystem>(
            new (std::nothrow) UIMenu(window, std::move(platform), ConfigSystem::Get(), CameraController()));
    }
}
