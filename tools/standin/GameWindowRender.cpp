#include "GameWindowState.h"

#include <algorithm>
#include <cstdlib>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace StandIn
{
    bool GameWindow::State::StartRenderThread(std::string& error)
    {
        work = ::CreateEventA(nullptr, FALSE, FALSE, nullptr);
        idle = ::CreateEventA(nullptr, TRUE, TRUE, nullptr);
        ready = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
        viewReleased = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
        windowResized = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
        thread = ::CreateThread(nullptr, 0, &State::RenderMain, this, 0, nullptr);
        if (!thread)
        {
            error = "cannot start the render thread";
            return false;
        }
        WaitPumping(ready);
        if (!deviceError.empty())
        {
            error = deviceError;
            return false;
        }
        return true;
    }

    void GameWindow::State::StopRenderThread()
    {
        if (!thread)
            return;
        WaitPumping(idle);
        {
            std::lock_guard<std::mutex> hold(lock);
            stop = true;
        }
        ::SetEvent(work);
        WaitPumping(thread);
        ::CloseHandle(thread);
        thread = nullptr;
    }

    bool GameWindow::State::MakeView()
    {
        ID3D11Texture2D* buffer = nullptr;
        HRESULT hr = swapChain->GetBuffer(0, __uuidof(ID3D11Texture2D), reinterpret_cast<void**>(&buffer));
        if (FAILED(hr))
        {
            lastError = "GetBuffer failed " + Hex(hr);
            return false;
        }
        D3D11_TEXTURE2D_DESC desc;
        buffer->GetDesc(&desc);
        bufferWidth = static_cast<int>(desc.Width);
        bufferHeight = static_cast<int>(desc.Height);
        hr = device->CreateRenderTargetView(buffer, nullptr, &view);
        buffer->Release();
        if (FAILED(hr))
        {
            lastError = "CreateRenderTargetView failed " + Hex(hr);
            return false;
        }
        return true;
    }

    bool GameWindow::State::CreateDevice()
    {
        // dxgi.dll first, so that d3d11.dll's own import of it is the system's too.
        HMODULE dxgi = LoadSystemLibrary("dxgi.dll");
        HMODULE d3d11 = LoadSystemLibrary("d3d11.dll");
        auto create = d3d11 ? reinterpret_cast<PFN_D3D11_CREATE_DEVICE_AND_SWAP_CHAIN>(
                                  ::GetProcAddress(d3d11, "D3D11CreateDeviceAndSwapChain"))
                            : nullptr;
        if (!dxgi || !create)
        {
            deviceError = "cannot load d3d11.dll and dxgi.dll from the system folder";
            return false;
        }
        DXGI_SWAP_CHAIN_DESC desc{};
        desc.BufferDesc.Width = static_cast<UINT>(clientWidth > 0 ? clientWidth.load() : 1);
        desc.BufferDesc.Height = static_cast<UINT>(clientHeight > 0 ? clientHeight.load() : 1);
        desc.BufferDesc.RefreshRate = {60, 1};
        desc.BufferDesc.Format = kFormat;
        desc.SampleDesc = {1, 0};
        desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
        desc.BufferCount = kSwapBuffers;
        desc.OutputWindow = window;
        desc.Windowed = TRUE;
        // Sequential: the back buffer keeps what was drawn after the present.
        desc.SwapEffect = DXGI_SWAP_EFFECT_SEQUENTIAL;
        const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_0};
        const HRESULT hr = create(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, levels, 1, D3D11_SDK_VERSION,
                                  &desc, &swapChain, &device, nullptr, &context);
        if (FAILED(hr))
        {
            deviceError = "D3D11CreateDeviceAndSwapChain failed " + Hex(hr);
            return false;
        }
        if (!MakeView())
        {
            deviceError = lastError;
            return false;
        }
        return true;
    }

    void GameWindow::State::RemakeSwapChain()
    {
        DXGI_SWAP_CHAIN_DESC desc{};
        swapChain->GetDesc(&desc);
        IDXGIFactory* factory = nullptr;
        if (FAILED(swapChain->GetParent(__uuidof(IDXGIFactory), reinterpret_cast<void**>(&factory))))
        {
            ++resizeErrors;
            lastError = "no factory for a new swap chain";
            return;
        }
        Release(view);
        context->ClearState();
        context->Flush();
        Release(swapChain);
        desc.BufferDesc.Width = static_cast<UINT>(clientWidth > 0 ? clientWidth.load() : 1);
        desc.BufferDesc.Height = static_cast<UINT>(clientHeight > 0 ? clientHeight.load() : 1);
        const HRESULT hr = factory->CreateSwapChain(device, &desc, &swapChain);
        factory->Release();
        if (FAILED(hr))
        {
            swapChain = nullptr;
            lastError = "CreateSwapChain failed " + Hex(hr);
            return;
        }
        ++swapChainsMade;
        if (!MakeView())
            ++resizeErrors;
    }

    void GameWindow::State::ResizeIfNeeded()
    {
        const int w = clientWidth, h = clientHeight;
        if (w <= 0 || h <= 0 || (w == bufferWidth && h == bufferHeight))
            return;   // minimised: the buffers stay as they are
        ++resizes;
        Release(view);
        context->ClearState();
        resizeDetours.Observe(Entry(swapChain, 13));
        const ULONGLONG started = ::GetTickCount64();
        const HRESULT hr = swapChain->ResizeBuffers(0, static_cast<UINT>(w), static_cast<UINT>(h),
                                                    DXGI_FORMAT_UNKNOWN, 0);
        resizeLongestMs = std::max(resizeLongestMs, static_cast<double>(::GetTickCount64() - started));
        if (FAILED(hr))
        {
            ++resizeErrors;
            lastError = "ResizeBuffers failed " + Hex(hr);
        }
        if (!MakeView())
            ++resizeErrors;
    }

    void GameWindow::State::Screenshot(const std::string& file)
    {
        ID3D11Texture2D* buffer = nullptr;
        ID3D11Texture2D* staging = nullptr;
        bool ok = SUCCEEDED(swapChain->GetBuffer(0, __uuidof(ID3D11Texture2D), reinterpret_cast<void**>(&buffer)));
        D3D11_TEXTURE2D_DESC desc{};
        if (ok)
        {
            buffer->GetDesc(&desc);
            desc.Usage = D3D11_USAGE_STAGING;
            desc.BindFlags = 0;
            desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
            desc.MiscFlags = 0;
            ok = SUCCEEDED(device->CreateTexture2D(&desc, nullptr, &staging));
        }
        D3D11_MAPPED_SUBRESOURCE mapped{};
        if (ok)
        {
            context->CopyResource(staging, buffer);
            ok = SUCCEEDED(context->Map(staging, 0, D3D11_MAP_READ, 0, &mapped));
        }
        if (ok)
        {
            std::vector<unsigned char> pixels(static_cast<std::size_t>(desc.Width) * desc.Height * 4);
            for (UINT y = 0; y < desc.Height; ++y)
            {
                const auto* row = static_cast<const unsigned char*>(mapped.pData) + y * mapped.RowPitch;
                unsigned char* out = pixels.data() + static_cast<std::size_t>(y) * desc.Width * 4;
                std::memcpy(out, row, desc.Width * 4);
                for (UINT x = 0; x < desc.Width; ++x)
                    out[x * 4 + 3] = 255;   // what the player sees is opaque
            }
            context->Unmap(staging, 0);
            ok = stbi_write_png(file.c_str(), static_cast<int>(desc.Width), static_cast<int>(desc.Height), 4,
                                pixels.data(), static_cast<int>(desc.Width * 4)) != 0;
        }
        Release(staging);
        Release(buffer);
        ++(ok ? screenshots : screenshotErrors);
    }

    std::string GameWindow::State::ScreenColour() const
    {
        RECT client{};
        ::GetClientRect(window, &client);
        POINT centre{client.right / 2, client.bottom / 2};
        ::ClientToScreen(window, &centre);
        HDC screen = ::GetDC(nullptr);
        const COLORREF pixel = ::GetPixel(screen, centre.x, centre.y);
        ::ReleaseDC(nullptr, screen);
        if (pixel == CLR_INVALID)
            return "(none)";
        return std::to_string(GetRValue(pixel)) + " " + std::to_string(GetGValue(pixel)) + " " +
               std::to_string(GetBValue(pixel));
    }

    void GameWindow::State::RenderLoop()
    {
        renderThread = ::GetCurrentThreadId();
        const bool made = CreateDevice();
        ::SetEvent(ready);
        if (!made)
            return;
        for (;;)
        {
            ::WaitForSingleObject(work, INFINITE);
            PresentJob j;
            {
                std::lock_guard<std::mutex> hold(lock);
                if (stop)
                    break;
                j = job;
            }
            if (remakeSwapChain.exchange(false))
                RemakeSwapChain();
            if (!swapChain)
            {
                ++presentErrors; // no new swap chain could be made
                ::SetEvent(idle);
                continue;
            }
            const bool windowResize = windowResizing.load();
            if (!windowResize)
                ResizeIfNeeded();
            if (view)
            {
                context->OMSetRenderTargets(1, &view, nullptr);
                context->ClearRenderTargetView(view, j.colour);
            }
            if (windowResize)
            {
                // The window thread resizes: the buffer is let go before the
                // present, which then meets that resize.
                Release(view);
                context->ClearState();
                ::SetEvent(viewReleased);
            }
            presentThread = ::GetCurrentThreadId();
            presentDetours.Observe(Entry(swapChain, 8));
            const ULONGLONG started = ::GetTickCount64();
            const HRESULT hr = swapChain->Present(0, 0);
            presentLongestMs = std::max(presentLongestMs, static_cast<double>(::GetTickCount64() - started));
            ++presents;
            if (FAILED(hr))
            {
                ++presentErrors;
                lastError = "Present failed " + Hex(hr);
            }
            if (windowResize)
            {
                ::WaitForSingleObject(windowResized, INFINITE);
                DXGI_SWAP_CHAIN_DESC desc{};
                if (SUCCEEDED(swapChain->GetDesc(&desc)))
                {
                    bufferWidth = static_cast<int>(desc.BufferDesc.Width);
                    bufferHeight = static_cast<int>(desc.BufferDesc.Height);
                }
                if (!MakeView())
                    ++resizeErrors;
            }
            if (!j.screenshot.empty())
            {
                Screenshot(j.screenshot);
                screenColours.emplace_back(j.screenshot.substr(j.screenshot.find_last_of("\\/") + 1),
                                           ScreenColour());
            }
            SampleTop(j);
            ::SetEvent(idle);
        }
        Release(view);
        Release(topStaging);
        if (context)
            context->ClearState();
        Release(swapChain);
        Release(context);
        Release(device);
    }

    DWORD WINAPI GameWindow::State::RenderMain(void* self)
    {
        static_cast<State*>(self)->RenderLoop();
        return 0;
    }

    void GameWindow::State::SampleTop(const PresentJob& j)
    {
        if (!view || j.frame < 0)
            return;
        const UINT width = static_cast<UINT>(bufferWidth);
        const UINT rows = std::min<UINT>(kTopRows, static_cast<UINT>(bufferHeight));
        if (width == 0 || rows == 0)
            return;
        if (!topStaging || topWidth != width || topHeight != rows)
        {
            Release(topStaging);
            D3D11_TEXTURE2D_DESC desc{};
            desc.Width = width;
            desc.Height = rows;
            desc.MipLevels = 1;
            desc.ArraySize = 1;
            desc.Format = kFormat;
            desc.SampleDesc = {1, 0};
            desc.Usage = D3D11_USAGE_STAGING;
            desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
            if (FAILED(device->CreateTexture2D(&desc, nullptr, &topStaging)))
            {
                topStaging = nullptr;
                return;
            }
            topWidth = width;
            topHeight = rows;
        }
        ID3D11Texture2D* buffer = nullptr;
        if (FAILED(swapChain->GetBuffer(0, __uuidof(ID3D11Texture2D), reinterpret_cast<void**>(&buffer))))
            return;
        const D3D11_BOX box{0, 0, 0, width, rows, 1};
        context->CopySubresourceRegion(topStaging, 0, 0, 0, 0, buffer, 0, &box);
        buffer->Release();
        D3D11_MAPPED_SUBRESOURCE mapped{};
        if (FAILED(context->Map(topStaging, 0, D3D11_MAP_READ, 0, &mapped)))
            return;
        int cleared[3];
        for (int k = 0; k < 3; ++k)
            cleared[k] = static_cast<int>(j.colour[k] * 255.0f + 0.5f);
        bool over = false;
        for (UINT y = 0; y < rows && !over; ++y)
        {
            const auto* row = static_cast<const unsigned char*>(mapped.pData) + y * mapped.RowPitch;
            for (UINT x = 0; x < width && !over; ++x)
                for (int k = 0; k < 3; ++k)
                    if (std::abs(row[x * 4 + k] - cleared[k]) > 1)
                        over = true;
        }
        context->Unmap(topStaging, 0);
        if (drawnOver.size() <= static_cast<std::size_t>(j.frame))
            drawnOver.resize(static_cast<std::size_t>(j.frame) + 1, 0);
        drawnOver[static_cast<std::size_t>(j.frame)] = over ? 1 : 0;
    }

    void GameWindow::Present(const PresentJob& job)
    {
        State& s = *m;
        if (!s.thread)
            return;
        s.WaitPumping(s.idle);
        {
            std::lock_guard<std::mutex> hold(s.lock);
            s.job = job;
        }
        if (s.remakeAsked)
        {
            s.remakeAsked = false;
            s.remakeSwapChain = true;
        }
        const int width = s.resizeAskedWidth, height = s.resizeAskedHeight;
        s.resizeAskedWidth = s.resizeAskedHeight = 0;
        if (width > 0)
        {
            ::ResetEvent(s.viewReleased);
            ::ResetEvent(s.windowResized);
            s.windowResizing = true;
        }
        ::ResetEvent(s.idle);
        ::SetEvent(s.work);
        if (width > 0)
            s.ResizeFromWindowThread(width, height);
    }

    void GameWindow::State::ResizeFromWindowThread(int width, int height)
    {
        WaitPumping(viewReleased);
        RECT frame{0, 0, width, height};
        ::AdjustWindowRectEx(&frame, kStyle, FALSE, 0);
        ::SetWindowPos(window, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        ++resizes;
        ++windowResizes;
        resizeDetours.Observe(Entry(swapChain, 13));
        const ULONGLONG started = ::GetTickCount64();
        const HRESULT hr = swapChain->ResizeBuffers(0, static_cast<UINT>(width), static_cast<UINT>(height),
                                                    DXGI_FORMAT_UNKNOWN, 0);
        resizeLongestMs = std::max(resizeLongestMs, static_cast<double>(::GetTickCount64() - started));
        if (FAILED(hr))
            ++resizeErrors;
        windowResizing = false;
        ::SetEvent(windowResized);
    }

    void GameWindow::Settle()
    {
        if (m->thread)
            m->WaitPumping(m->idle);
    }

    bool GameWindow::DrawnOver(int frame) const
    {
        const auto& over = m->drawnOver;
        return frame >= 0 && static_cast<std::size_t>(frame) < over.size() && over[static_cast<std::size_t>(frame)] == 1;
    }
}
