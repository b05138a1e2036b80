/*
 * Creates a game-like window on the calling thread and runs a Direct3D 11 render thread that
 * clears, presents, captures and inspects one frame per job, while the calling thread reads
 * DirectInput and injects scenario events. Open builds the window, starts the render thread, waits
 * for its device and then opens input; after that each frame goes through BeginFrame and Present.
 * One job slot in State, guarded by a mutex and signalled by the work and idle events, carries
 * frames across, so at most one frame is in flight. Before graphics and input calls the code
 * inspects their entry points for jumps into other modules and counts them. Report prints the
 * collected figures, and plain fields written by the render thread are settled only once that
 * thread is idle or has stopped.
 */
#include "GameWindow.h"

// Has to come before dinput.h, which picks its interface declarations by this value; OpenInput
// passes the same value to DirectInput8Create.
#define DIRECTINPUT_VERSION 0x0800
#include <windows.h>
#include <d3d11.h>
#include <dinput.h>
#include <dxgi.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace StandIn
{
    namespace
    {
        constexpr const char* kTitle = "Skyrim Special Edition";   // the game's window title (WindowName)
        constexpr const char* kClass = "Skyrim Special Edition";
        // No sizing border and no maximise box, so dragging an edge cannot change the client size.
        // Open and the Resize event both hand this style to AdjustWindowRectEx, so it must stay
        // the style the window is really made with, or client sizes come out wrong.
        constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
        // Also the length of the event array in Read, so a single GetDeviceData call can empty a
        // full buffer.
        constexpr DWORD kBufferedEvents = 64;   // DIPROP_BUFFERSIZE of both devices
        constexpr UINT kSwapBuffers = 1;
        // Four bytes per pixel in the order R, G, B, A. Screenshot and SampleTop index the mapped
        // bytes on that assumption, and the sampling texture has to share the format for the
        // region copy to be valid.
        constexpr DXGI_FORMAT kFormat = DXGI_FORMAT_R8G8B8A8_UNORM;
        // The window of another application a scenario brings to the front.
        constexpr const char* kOtherTitle = "Another Application";
        constexpr const char* kOtherClass = "StandInOtherApplication";
        // The rows at the top of the picture read back after each present.
        constexpr UINT kTopRows = 2;

        // Takes the pointer by reference and nulls it, so a second call on the same variable does
        // nothing. Close depends on this, because the destructor runs it again after an explicit
        // Close.
        template <class T>
        void Release(T*& p)
        {
            if (p)
                p->Release();
            p = nullptr;
        }

        // Loads by full path, so a library of the same name in the program's own folder is not the
        // one picked. The handle is never freed here, which keeps function pointers taken from it
        // valid.
        HMODULE LoadSystemLibrary(const char* name)
        {
            char path[MAX_PATH];
            const UINT n = ::GetSystemDirectoryA(path, MAX_PATH);
            // GetSystemDirectoryA returns 0 on failure and the needed size when the buffer is too
            // small; both end here. Otherwise the separator, the name and the terminating zero
            // must still fit: a 19 character folder plus 1 plus the 11 of dinput8.dll is 31, well
            // below MAX_PATH.
            if (n == 0 || n + 1 + std::strlen(name) >= MAX_PATH)
                return nullptr;
            std::strcat(path, "\\");
            std::strcat(path, name);
            return ::LoadLibraryA(path);
        }

        // Eight hex digits with leading zeros, ten characters in all, so the 16 byte buffer has
        // room for any 32-bit result.
        std::string Hex(HRESULT hr)
        {
            char text[16];
            std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(hr));
            return text;
        }

        // Finds the loaded module whose image contains the address, or null when the address lies
        // outside every module, as with memory allocated at run time. The reference count is left
        // alone, so the handle needs no release and does not keep the module loaded.
        HMODULE ModuleOf(const void* address)
        {
            HMODULE module = nullptr;
            if (!::GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                      static_cast<const char*>(address), &module))
                return nullptr;
            return module;
        }

        std::string ModuleFileName(HMODULE module)
        {
            char path[MAX_PATH] = {};
            const DWORD n = ::GetModuleFileNameA(module, path, MAX_PATH);
            const std::string full(path, n);
            // With no separator find_last_of returns npos, and npos + 1 wraps to 0, so the whole
            // string is kept. A failed lookup has length 0 and gives an empty name.
            return full.substr(full.find_last_of("\\/") + 1);
        }

        // Entry `slot` of a COM object's table of functions.
        const void* Entry(const void* object, std::size_t slot)
        {
            // A COM object starts with a pointer to its function table, so the first dereference
            // yields the table and the index picks the method. The table is read afresh on each
            // call.
            return (*static_cast<void* const* const*>(object))[slot];
        }

        // Where a function's entry leads, as a debugger would see it: the
        // file name of the module its leading jumps (E9 rel32, EB rel8,
        // FF 25 through a pointer) end in when that is another module than
        // the function's own; "(no module)" when they end outside every
        // module; empty when the entry is the function's own code.
        std::string DetourOf(const void* entry)
        {
            const HMODULE own = ModuleOf(entry);
            const auto* at = static_cast<const std::uint8_t*>(entry);
            // At most four jumps are followed, which also ends the walk when jumps form a loop.
            for (int hop = 0; hop < 4; ++hop)
            {
                const std::uint8_t* next = nullptr;
                if (at[0] == 0xE9)
                {
                    std::int32_t rel;
                    std::memcpy(&rel, at + 1, 4);
                    // The offset counts from the end of the five byte instruction: a jump at
                    // 0x1000 with rel 0x100 leads to 0x1105. The two byte form below works alike
                    // with a signed byte, so an offset of -2 leads back to itself.
                    next = at + 5 + rel;
                }
                else if (at[0] == 0xEB)
                    next = at + 2 + static_cast<std::int8_t>(at[1]);
                else if (at[0] == 0xFF && at[1] == 0x25)
                {
                    std::int32_t disp;
                    std::memcpy(&disp, at + 2, 4);
                    // In 64-bit code the displacement counts from the end of this six byte
                    // instruction and locates a stored pointer, not the target itself. With disp 0
                    // the eight byte address sits directly behind the instruction. memcpy is used
                    // because neither value need be aligned.
                    std::memcpy(&next, at + 6 + disp, sizeof next);
                }
                else
                    break;
                at = next;
                const HMODULE module = ModuleOf(at);
                // A jump that stays in the function's own module, or lands in memory of no module,
                // does not settle the answer, so the walk goes on from there. Only arriving in a
                // different module ends it with a name.
                if (module && module != own)
                    return ModuleFileName(module);
            }
            // Reached when the code at the current address is no known jump or the hops ran out.
            // An entry that never jumped, or whose jumps stayed inside its own module, gives the
            // empty string.
            return at != entry && !ModuleOf(at) ? "(no module)" : "";
        }

        // The calls of one game function and how many of them went through a detour.
        struct Detours
        {
            // Raised only when Observe finds a detour, so it counts the detoured calls and not the
            // whole number of calls.
            std::atomic<std::uint64_t> calls{0};
            std::string module;   // of the last detoured call; read once the calling thread is done

            // The module the call is about to go into, or empty.
            std::string Observe(const void* entry)
            {
                std::string into = DetourOf(entry);
                if (!into.empty())
                {
                    ++calls;
                    module = into;
                }
                return into;
            }
        };
    }

    // Everything behind GameWindow. The thread that calls Open owns the windows and the input
    // devices, and the render thread owns the Direct3D objects. Fields both touch while running
    // are atomic, guarded by lock, or handed over through the events.
    struct GameWindow::State
    {
        // Still null while CreateWindowExA runs, although WindowProc is already called in that
        // time; the procedure therefore works from its own hwnd argument.
        HWND window = nullptr;
        HWND made = nullptr;   // the window as made (the report's, after it is gone)
        DWORD mainThread = 0;
        DWORD windowThread = 0;
        int createdWidth = 0, createdHeight = 0;
        bool foundByTitle = false;
        // Written by WindowProc on the window's thread and read by ResizeIfNeeded on the render
        // thread, hence atomic. Zero stands for a minimised window.
        std::atomic<int> clientWidth{0}, clientHeight{0};
        std::atomic<int> sizeMessages{0};
        std::atomic<int> keyMessages{0}, mouseMessages{0};
        bool foreground = false;
        // How often BeginFrame had to take the focus back for the game window.
        int refocused = 0;
        long long createdAt = 0;   // the performance counter when the window was made

        // The render thread and its hand-off.
        HANDLE thread = nullptr;
        DWORD renderThread = 0;
        HANDLE work = nullptr;    // auto-reset: a job (or the stop) is waiting
        HANDLE idle = nullptr;    // manual-reset: no job in hand
        HANDLE ready = nullptr;   // manual-reset: the device exists (or failed)
        std::mutex lock;
        // The single hand-off slot, written and copied under lock. A new job overwrites the old
        // one, which is why Present first waits until the previous frame is done.
        PresentJob job;
        bool stop = false;
        // Written before ready is signalled and read by Open after waiting for it, so the event
        // gives the ordering and no lock is needed.
        std::string deviceError;

        // The render thread's own.
        ID3D11Device* device = nullptr;
        ID3D11DeviceContext* context = nullptr;
        IDXGISwapChain* swapChain = nullptr;
        // Null when the buffers have no usable render target. Frames are then still presented, but
        // neither cleared nor sampled.
        ID3D11RenderTargetView* view = nullptr;
        int bufferWidth = 0, bufferHeight = 0;
        std::atomic<std::uint64_t> presents{0}, presentErrors{0}, resizes{0}, resizeErrors{0};
        std::atomic<std::uint64_t> screenshots{0}, screenshotErrors{0};
        std::atomic<DWORD> presentThread{0};
        std::string lastError;   // the render thread's, read after it stopped
        Detours presentDetours, resizeDetours;   // IDXGISwapChain::Present (entry 8), ResizeBuffers (entry 13)
        // What the screen showed at the client area's centre right after each
        // screenshot's present ("R G B"), by file: the frame the player saw,
        // where the back buffer alone cannot tell whether it was presented.
        std::vector<std::pair<std::string, std::string>> screenColours;
        // Measured with GetTickCount64, which advances in steps of roughly 10 to 16 ms, so a
        // shorter call often counts as 0.
        double presentLongestMs = 0, resizeLongestMs = 0;   // the longest call of each

        // Input.
        IDirectInput8A* input = nullptr;
        IDirectInputDevice8A* mouse = nullptr;
        IDirectInputDevice8A* keyboard = nullptr;
        // A device that is merely lost or not acquired is not an error here; reacquired counts the
        // attempts to get it back.
        std::uint64_t inputErrors = 0, reacquired = 0;
        Detours stateDetours, dataDetours;   // IDirectInputDevice8::GetDeviceState (entry 9), GetDeviceData (entry 10)

        static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM w, LPARAM l)
        {
            // Null until WM_NCCREATE has stored the pointer. Windows sends WM_GETMINMAXINFO even
            // earlier, so the cases that use the pointer test it first.
            auto* s = reinterpret_cast<State*>(::GetWindowLongPtrA(hwnd, GWLP_USERDATA));
            switch (message)
            {
            case WM_NCCREATE:
                ::SetWindowLongPtrA(hwnd, GWLP_USERDATA,
                                    reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTA*>(l)->lpCreateParams));
                // Goes on to DefWindowProcA, whose result lets the creation proceed; returning 0
                // for this message would make CreateWindowExA fail.
                break;
            case WM_GETMINMAXINFO:
                // Any client size a scenario asks for, however small.
                reinterpret_cast<MINMAXINFO*>(l)->ptMinTrackSize = {0, 0};
                return 0;
            case WM_SIZE:
                if (s)
                {
                    // The low word of l is the client width and the high word the height. A
                    // minimised window is recorded as 0 by 0, which ResizeIfNeeded takes as a
                    // reason to leave the buffers alone.
                    s->clientWidth = w == SIZE_MINIMIZED ? 0 : LOWORD(l);
                    s->clientHeight = w == SIZE_MINIMIZED ? 0 : HIWORD(l);
                    ++s->sizeMessages;
                }
                return 0;
            case WM_KEYDOWN:
            case WM_KEYUP:
            case WM_SYSKEYDOWN:
            case WM_SYSKEYUP:
                if (s)
                    ++s->keyMessages;
                break;
            case WM_MOUSEMOVE:
            case WM_LBUTTONDOWN:
            case WM_LBUTTONUP:
            case WM_RBUTTONDOWN:
            case WM_RBUTTONUP:
            case WM_MBUTTONDOWN:
            case WM_MBUTTONUP:
            case WM_MOUSEWHEEL:
                if (s)
                    ++s->mouseMessages;
                break;
            case WM_CLOSE:
                return 0;   // the scenario ends the game, not the window's close box
            default:
                break;
            }
            return ::DefWindowProcA(hwnd, message, w, l);
        }

        // Dispatches what is queued for the calling thread and returns without blocking. The null
        // window filter covers both the game window and the other application's window.
        void Pump()
        {
            MSG msg;
            while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            {
                ::TranslateMessage(&msg);
                ::DispatchMessageA(&msg);
            }
        }

        // Waits for `handle` (or `ms` milliseconds), pumping messages meanwhile.
        bool WaitPumping(HANDLE handle, DWORD ms = INFINITE)
        {
            // The deadline is fixed once and the remaining time recomputed on every pass, so a
            // stream of messages cannot stretch the wait. Asked for 100 ms and woken by a message
            // after 30, the next pass waits 70.
            const ULONGLONG until = ms == INFINITE ? 0 : ::GetTickCount64() + ms;
            for (;;)
            {
                DWORD left = INFINITE;
                if (ms != INFINITE)
                {
                    const ULONGLONG now = ::GetTickCount64();
                    if (now >= until)
                        return false;
                    left = static_cast<DWORD>(until - now);
                }
                // Wakes for the handle, for messages or at the deadline. MWMO_INPUTAVAILABLE makes
                // it return also for messages that are already queued but were seen by an earlier
                // call; without it the wait could sleep on top of them.
                const DWORD r = ::MsgWaitForMultipleObjectsEx(handle ? 1 : 0, handle ? &handle : nullptr, left,
                                                              QS_ALLINPUT, MWMO_INPUTAVAILABLE);
                // With no handle the count is 0, and WAIT_OBJECT_0 then means that a message
                // arrived. Testing the handle first keeps that from passing as a finished wait.
                if (handle && r == WAIT_OBJECT_0)
                    return true;
                if (r == WAIT_TIMEOUT)
                    return false;
                Pump();
            }
        }

        // ---- render thread ----

        bool MakeView()
        {
            // Fetches back buffer 0, notes its real size and makes the render target view over it.
            // It runs after the swap chain is created and after each resize, since a view belongs
            // to the buffers it was made from.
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
            // The view holds its own reference to the texture. This one has to go at once, because
            // ResizeBuffers fails while references to the buffers are outstanding.
            buffer->Release();
            if (FAILED(hr))
            {
                lastError = "CreateRenderTargetView failed " + Hex(hr);
                return false;
            }
            return true;
        }

        // Runs on the render thread, but for a window owned by the thread waiting in Open. That
        // thread keeps pumping messages, so calls that send messages to the window can complete.
        bool CreateDevice()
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
            // A window that starts minimised has a client size of 0, so the chain begins with 1 by
            // 1 buffers. ResizeIfNeeded brings them to the real size once the window is restored.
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
            // The only level asked for, so creation fails on hardware that cannot offer 11.0
            // instead of falling back to a lower one.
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

        // Called before each frame is drawn. The size comes from what WindowProc recorded, so a
        // resize on the window's thread takes effect here at the next job.
        void ResizeIfNeeded()
        {
            const int w = clientWidth, h = clientHeight;
            if (w <= 0 || h <= 0 || (w == bufferWidth && h == bufferHeight))
                return;   // minimised: the buffers stay as they are
            ++resizes;
            // Both steps are needed before ResizeBuffers: the view's reference goes, and
            // ClearState drops the reference the pipeline still holds from the last
            // OMSetRenderTargets.
            Release(view);
            context->ClearState();
            resizeDetours.Observe(Entry(swapChain, 13));
            const ULONGLONG started = ::GetTickCount64();
            // A buffer count of 0 and DXGI_FORMAT_UNKNOWN keep the present count and format, so
            // only the size changes.
            const HRESULT hr = swapChain->ResizeBuffers(0, static_cast<UINT>(w), static_cast<UINT>(h),
                                                        DXGI_FORMAT_UNKNOWN, 0);
            resizeLongestMs = std::max(resizeLongestMs, static_cast<double>(::GetTickCount64() - started));
            if (FAILED(hr))
            {
                ++resizeErrors;
                lastError = "ResizeBuffers failed " + Hex(hr);
            }
            // Tried even after a failed resize, so that there is a view to draw into if the old
            // buffers are still usable. When both steps fail, one resize adds two to resizeErrors.
            if (!MakeView())
                ++resizeErrors;
        }

        // Copies the back buffer into a staging texture the CPU can map and writes it as a PNG.
        // Each step runs only if the ones before succeeded; the textures are released either way
        // and one of the two counters goes up.
        void Screenshot(const std::string& file)
        {
            ID3D11Texture2D* buffer = nullptr;
            ID3D11Texture2D* staging = nullptr;
            bool ok = SUCCEEDED(swapChain->GetBuffer(0, __uuidof(ID3D11Texture2D), reinterpret_cast<void**>(&buffer)));
            D3D11_TEXTURE2D_DESC desc{};
            if (ok)
            {
                // Starts from the buffer's own description, so size and format match as
                // CopyResource demands. Bind and misc flags are cleared because a staging texture
                // may not be bound to the pipeline.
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
                    // Copied row by row because RowPitch may be larger than the width times 4. The
                    // array in memory is tightly packed, which is the stride handed to the PNG
                    // writer.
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

        std::string ScreenColour() const
        {
            RECT client{};
            ::GetClientRect(window, &client);
            // The client rectangle starts at 0,0, so half its right and bottom edges is the
            // centre: 1280 by 720 gives 640,360 before the move to screen coordinates.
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

        // The life of the render thread: make the device, report through ready, then handle one
        // job per work signal until stop is set. The Direct3D objects are used and released on
        // this thread alone, because the immediate context may not be used by two threads at once.
        void RenderLoop()
        {
            renderThread = ::GetCurrentThreadId();
            const bool made = CreateDevice();
            ::SetEvent(ready);
            // ready is signalled on failure too, or Open would wait for good. The idle event still
            // has its initial signalled state, so Close can go on to join the finished thread.
            if (!made)
                return;
            for (;;)
            {
                ::WaitForSingleObject(work, INFINITE);
                PresentJob j;
                {
                    std::lock_guard<std::mutex> hold(lock);
                    // Close uses the same event to wake the loop, so stop is checked before the
                    // slot is copied; otherwise the last job would be drawn a second time. Copying
                    // under the lock lets the rest of the frame run without it.
                    if (stop)
                        break;
                    j = job;
                }
                ResizeIfNeeded();
                // Clearing to the job's colour is the whole picture. SampleTop later compares
                // against that same colour.
                if (view)
                {
                    context->OMSetRenderTargets(1, &view, nullptr);
                    context->ClearRenderTargetView(view, j.colour);
                }
                presentThread = ::GetCurrentThreadId();
                // Observed straight before the call, because an entry can be patched or restored
                // between two frames.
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
                // Taken after the present, so that anything drawn into the buffer during the
                // Present call is in the file as well.
                if (!j.screenshot.empty())
                {
                    Screenshot(j.screenshot);
                    screenColours.emplace_back(j.screenshot.substr(j.screenshot.find_last_of("\\/") + 1),
                                               ScreenColour());
                }
                // Has to come before idle is signalled: a thread waiting for idle may read the
                // result for this frame next.
                SampleTop(j);
                ::SetEvent(idle);
            }
            // The view and the sampling texture go first, then ClearState unbinds what the context
            // still refers to, and the swap chain, context and device follow.
            Release(view);
            Release(topStaging);
            if (context)
                context->ClearState();
            Release(swapChain);
            Release(context);
            Release(device);
        }

        // CreateThread needs a plain function, so the State arrives as the untyped argument. It
        // has to outlive the thread, which Close ensures by joining.
        static DWORD WINAPI RenderMain(void* self)
        {
            static_cast<State*>(self)->RenderLoop();
            return 0;
        }

        // ---- input ----

        bool OpenInput(std::string& error)
        {
            HMODULE dinput = LoadSystemLibrary("dinput8.dll");
            using CreateFn = HRESULT(WINAPI*)(HINSTANCE, DWORD, REFIID, void**, IUnknown*);
            auto create = dinput ? reinterpret_cast<CreateFn>(::GetProcAddress(dinput, "DirectInput8Create")) : nullptr;
            if (!create)
            {
                error = "cannot load dinput8.dll from the system folder";
                return false;
            }
            HRESULT hr = create(::GetModuleHandleA(nullptr), DIRECTINPUT_VERSION, IID_IDirectInput8A,
                                reinterpret_cast<void**>(&input), nullptr);
            if (FAILED(hr))
            {
                error = "DirectInput8Create failed " + Hex(hr);
                return false;
            }
            // One row per device for the loop below, which writes the new interface through out
            // directly into the State member.
            struct Device
            {
                const GUID& guid;
                const DIDATAFORMAT& format;
                IDirectInputDevice8A** out;
                const char* name;
            };
            const Device devices[] = {{GUID_SysMouse, c_dfDIMouse2, &mouse, "mouse"},
                                      {GUID_SysKeyboard, c_dfDIKeyboard, &keyboard, "keyboard"}};
            for (const Device& d : devices)
            {
                hr = input->CreateDevice(d.guid, d.out, nullptr);
                IDirectInputDevice8A* dev = *d.out;
                // The buffer size is set because DirectInput's default is 0, and then
                // GetDeviceData would have no events to give. The format and this property must
                // both be set before Acquire.
                DIPROPDWORD size{};
                size.diph.dwSize = sizeof size;
                size.diph.dwHeaderSize = sizeof size.diph;
                size.diph.dwHow = DIPH_DEVICE;
                size.dwData = kBufferedEvents;
                if (SUCCEEDED(hr))
                    hr = dev->SetDataFormat(&d.format);
                // Foreground access means the device is lost whenever the window is not in front,
                // which Read has to cope with. Nonexclusive leaves other programs their own
                // access.
                if (SUCCEEDED(hr))
                    hr = dev->SetCooperativeLevel(window, DISCL_FOREGROUND | DISCL_NONEXCLUSIVE);
                if (SUCCEEDED(hr))
                    hr = dev->SetProperty(DIPROP_BUFFERSIZE, &size.diph);
                if (FAILED(hr))
                {
                    error = std::string("cannot set up the DirectInput ") + d.name + " " + Hex(hr);
                    return false;
                }
                // The result is ignored on purpose of the loop's design: acquiring can fail while
                // the window lacks the focus, and Read tries again.
                dev->Acquire();   // again every frame it is lost
            }
            return true;
        }

        // The module a device's reads are about to go into, if another (the
        // state read's); counts both reads' detours.
        std::string ObserveReads(IDirectInputDevice8A* dev)
        {
            // Both entries are observed for their counters, but only the module of the state read
            // is returned.
            dataDetours.Observe(Entry(dev, 10));
            return stateDetours.Observe(Entry(dev, 9));
        }

        // One read of a device: the state, then its buffered events.
        template <class Fill>
        int Read(IDirectInputDevice8A* dev, DWORD size, void* data, Fill&& onEvents)
        {
            HRESULT hr = dev->GetDeviceState(size, data);
            // Losing the device is normal after a change of focus, so it is acquired again and
            // read once more, with no further attempts.
            if (hr == DIERR_INPUTLOST || hr == DIERR_NOTACQUIRED)
            {
                ++reacquired;
                dev->Acquire();
                hr = dev->GetDeviceState(size, data);
            }
            if (FAILED(hr))
            {
                // Zeroed data reads as nothing held and no movement, so callers can use it without
                // checking for failure. The buffered events are not fetched and onEvents is not
                // called in this case.
                std::memset(data, 0, size);
                if (hr != DIERR_INPUTLOST && hr != DIERR_NOTACQUIRED)
                    ++inputErrors;
                return 0;
            }
            DIDEVICEOBJECTDATA events[kBufferedEvents];
            // Goes in as the array's capacity and comes back as the number of events stored. The
            // flags value 0 removes those events from the device's buffer, so each is seen once.
            DWORD count = kBufferedEvents;
            hr = dev->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), events, &count, 0);
            if (FAILED(hr) && hr != DIERR_INPUTLOST && hr != DIERR_NOTACQUIRED)
                ++inputErrors;
            if (FAILED(hr))
                count = 0;
            onEvents(events, count);
            return static_cast<int>(count);
        }

        // ---- what a scenario does to the windows, and what the game sees of them ----

        HWND other = nullptr;                   // the window of another application
        ID3D11Texture2D* topStaging = nullptr;  // the render thread's, kTopRows of the buffer's width
        UINT topWidth = 0, topHeight = 0;
        std::vector<signed char> drawnOver;     // by frame: 1 drawn over, 0 the game's picture; the render thread's

        // Judged by process and not by handle. The window made by Other belongs to this process as
        // well, so while it has the focus BeginFrame does not pull the game back to the front.
        bool OwnWindowInFront() const
        {
            HWND front = ::GetForegroundWindow();
            DWORD process = 0;
            if (front)
                ::GetWindowThreadProcessId(front, &process);
            return front && process == ::GetCurrentProcessId();
        }

        // Ignoring WM_CLOSE keeps the stored handle valid; only Close destroys this window.
        static LRESULT CALLBACK OtherProc(HWND hwnd, UINT message, WPARAM w, LPARAM l)
        {
            if (message == WM_CLOSE)
                return 0;
            return ::DefWindowProcA(hwnd, message, w, l);
        }

        // The other application's window, made the first time it is asked
        // for: a plain window of its own beside the game's.
        HWND Other()
        {
            // If creation failed the handle is still null, so the next call tries again.
            if (other)
                return other;
            WNDCLASSEXA wc{};
            wc.cbSize = sizeof wc;
            wc.lpfnWndProc = &OtherProc;
            wc.hInstance = ::GetModuleHandleA(nullptr);
            wc.hCursor = ::LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
            wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
            wc.lpszClassName = kOtherClass;
            ::RegisterClassExA(&wc);
            // Made without WS_VISIBLE, so it stays hidden until the FocusOther event shows it.
            other = ::CreateWindowExA(0, kOtherClass, kOtherTitle, WS_OVERLAPPEDWINDOW, 60, 60, 320, 200, nullptr,
                                      nullptr, wc.hInstance, nullptr);
            return other;
        }

        // The top rows of the presented picture against the colour the game
        // cleared it to: anything else there was drawn over the game's frame.
        void SampleTop(const PresentJob& j)
        {
            // A negative frame number marks a present that has no place in drawnOver.
            if (!view || j.frame < 0)
                return;
            const UINT width = static_cast<UINT>(bufferWidth);
            const UINT rows = std::min<UINT>(kTopRows, static_cast<UINT>(bufferHeight));
            if (width == 0 || rows == 0)
                return;
            // The texture is kept from frame to frame and made again only when the buffer's width
            // or the number of rows changes.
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
            // Copies only the top rows instead of the whole picture. The box's right, bottom and
            // back edges are exclusive, so this is exactly width by rows pixels.
            context->CopySubresourceRegion(topStaging, 0, 0, 0, 0, buffer, 0, &box);
            buffer->Release();
            D3D11_MAPPED_SUBRESOURCE mapped{};
            // Without a do-not-wait flag, Map blocks until the copy has finished on the graphics
            // card, so the bytes are those of this frame.
            if (FAILED(context->Map(topStaging, 0, D3D11_MAP_READ, 0, &mapped)))
                return;
            // The clear colour as the buffer's bytes, rounded to nearest: 0.2 gives 51.5 and so
            // 51. A difference of 1 is allowed below, so 50 to 52 pass and 53 counts as drawn
            // over. Alpha is not compared.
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
            // Grown with zeros up to this frame, so frames that were skipped or could not be
            // sampled read as not drawn over.
            if (drawnOver.size() <= static_cast<std::size_t>(j.frame))
                drawnOver.resize(static_cast<std::size_t>(j.frame) + 1, 0);
            drawnOver[static_cast<std::size_t>(j.frame)] = over ? 1 : 0;
        }
    };

    GameWindow::GameWindow() : m(std::make_unique<State>()) {}
    // Joins the render thread before State goes away; after an explicit Close nothing is left to
    // do.
    GameWindow::~GameWindow() { Close(); }

    // On failure error says why and false is returned, with whatever was already made left in
    // State for Close to take down. The calling thread becomes the window's owner, so the pumping,
    // input and closing calls belong on it too.
    bool GameWindow::Open(int width, int height, std::string& error)
    {
        State& s = *m;
        s.mainThread = ::GetCurrentThreadId();
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = &State::WindowProc;
        wc.hInstance = ::GetModuleHandleA(nullptr);
        wc.hCursor = ::LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
        wc.lpszClassName = kClass;
        ::RegisterClassExA(&wc);
        // The requested size is that of the client area. AdjustWindowRectEx grows the rectangle by
        // caption and borders, its left and top going negative, so the outer size is the
        // difference of the edges.
        RECT frame{0, 0, width, height};
        ::AdjustWindowRectEx(&frame, kStyle, FALSE, 0);
        s.window = ::CreateWindowExA(0, kClass, kTitle, kStyle, 40, 40, frame.right - frame.left,
                                     frame.bottom - frame.top, nullptr, nullptr, wc.hInstance, &s);
        if (!s.window)
        {
            error = "cannot create the game window (error " + std::to_string(::GetLastError()) +
                    "); is there a display? tools/play and tools/test run the game under xvfb-run";
            return false;
        }
        s.made = s.window;
        ::QueryPerformanceCounter(reinterpret_cast<LARGE_INTEGER*>(&s.createdAt));
        const bool minimised = width == 0 || height == 0;
        ::ShowWindow(s.window, minimised ? SW_SHOWMINIMIZED : SW_SHOW);
        ::SetForegroundWindow(s.window);
        ::UpdateWindow(s.window);
        RECT client{};
        ::GetClientRect(s.window, &client);
        // Set directly as well as by WM_SIZE, so the render thread started below finds a size
        // whether or not a message has recorded one.
        s.clientWidth = minimised ? 0 : client.right - client.left;
        s.clientHeight = minimised ? 0 : client.bottom - client.top;
        s.createdWidth = client.right - client.left;
        s.createdHeight = client.bottom - client.top;
        s.windowThread = ::GetWindowThreadProcessId(s.window, nullptr);
        // The player's pointer rests over the game.
        POINT centre{s.createdWidth / 2, s.createdHeight / 2};
        ::ClientToScreen(s.window, &centre);
        ::SetCursorPos(centre.x, centre.y);
        // True only if a search by title alone yields this very window; another window with the
        // same title in front of it would make it false.
        s.foundByTitle = ::FindWindowA(nullptr, kTitle) == s.window;
        s.foreground = ::GetForegroundWindow() == s.window;
        s.Pump();

        s.work = ::CreateEventA(nullptr, FALSE, FALSE, nullptr);
        // Created signalled, since no job is in hand yet: the first Present does not wait, and
        // Close works even if no frame was ever presented.
        s.idle = ::CreateEventA(nullptr, TRUE, TRUE, nullptr);
        s.ready = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
        s.thread = ::CreateThread(nullptr, 0, &State::RenderMain, &s, 0, nullptr);
        if (!s.thread)
        {
            error = "cannot start the render thread";
            return false;
        }
        // Pumps while waiting because the render thread is making a swap chain for this thread's
        // window; a plain blocking wait could leave both threads waiting for each other.
        s.WaitPumping(s.ready);
        if (!s.deviceError.empty())
        {
            error = s.deviceError;
            return false;
        }
        return s.OpenInput(error);
    }

    // Messages are still handled during the wait. Fractions of a millisecond are cut off, so 0.25
    // becomes 250 and 0.0004 becomes 0, which returns at once.
    void GameWindow::Wait(double seconds)
    {
        m->WaitPumping(nullptr, static_cast<DWORD>(seconds * 1000.0));
    }

    // Handles messages, restores the focus if needed and reads both devices. Buttons, held keys
    // and the key log are added to what read already contains, so each frame needs a fresh one.
    void GameWindow::BeginFrame(InputRead& read)
    {
        State& s = *m;
        s.Pump();
        // Nothing of this process in front (the desktop has the focus, as
        // after the window came back from the task bar): the player clicks
        // into the game. A window of another application or of the plug-in
        // in front stays there.
        if (s.window && !s.OwnWindowInFront() && !::IsIconic(s.window))
        {
            ++s.refocused;
            ::SetForegroundWindow(s.window);
            // Lets the window handle its activation messages before the devices are read, as
            // foreground access depends on them.
            s.Pump();
        }
        if (!s.mouse || !s.keyboard)
            return;
        DIMOUSESTATE2 mouse{};
        static_assert(sizeof mouse == 20, "the extended mouse state is 20 bytes");
        // Observed before the reads, which follow each other as closely as
        // the game's do.
        read.detour = s.ObserveReads(s.mouse);
        const std::string keyboardDetour = s.ObserveReads(s.keyboard);
        // The mouse's buffered events are drained and counted but not looked at; movement and
        // wheel come from the state, which for this format is relative to the previous read.
        read.mouseEvents = s.Read(s.mouse, sizeof mouse, &mouse, [](const DIDEVICEOBJECTDATA*, DWORD) {});
        read.mouseDx = mouse.lX;
        read.mouseDy = mouse.lY;
        read.mouseWheel = mouse.lZ;
        // The high bit marks a pressed button, and button b becomes bit b: the first and third
        // held together give 1 + 4 = 5.
        for (unsigned b = 0; b < 8; ++b)
            if (mouse.rgbButtons[b] & 0x80)
                read.mouseButtons |= 1u << b;
        unsigned char keys[256] = {};
        // Logs buffered events in order, so a key pressed and released between two frames shows up
        // here though the state below misses it. For a keyboard dwOfs is the key's DIK code, and
        // the high bit of dwData separates press (+) from release (-).
        read.keyEvents = s.Read(s.keyboard, sizeof keys, keys, [&](const DIDEVICEOBJECTDATA* events, DWORD count) {
            for (DWORD i = 0; i < count; ++i)
                read.keyLog += (read.keyLog.empty() ? "" : "|") + KeyName(events[i].dwOfs) +
                               ((events[i].dwData & 0x80) ? "+" : "-");
        });
        for (unsigned k = 0; k < 256; ++k)
            if (keys[k] & 0x80)
                read.keysDown += (read.keysDown.empty() ? "" : "|") + KeyName(k);
        // Appended only when the two differ, mouse first. With the mouse alone detoured into a.dll
        // the text becomes "a.dll|".
        if (keyboardDetour != read.detour)
            read.detour += "|" + keyboardDetour;
    }

    // Hands one frame over and returns without waiting for it to be shown. It does wait for the
    // previous one, so the slot is never overwritten unread.
    void GameWindow::Present(const PresentJob& job)
    {
        State& s = *m;
        if (!s.thread)
            return;
        s.WaitPumping(s.idle);
        {
            std::lock_guard<std::mutex> hold(s.lock);
            // The slot is filled first, then idle is reset and only then work is set. Setting work
            // earlier would let a quick render thread signal idle before the reset, which would
            // wipe that signal and leave the next wait hanging.
            s.job = job;
        }
        ::ResetEvent(s.idle);
        ::SetEvent(s.work);
    }

    // Input kinds fill one INPUT structure and break to the SendInput call at the end. The window,
    // focus and wait kinds act directly and return, since they have nothing to send.
    void GameWindow::Inject(const Event& e)
    {
        State& s = *m;
        INPUT in{};
        switch (e.kind)
        {
        case Event::Kind::KeyDown:
        case Event::Kind::KeyUp:
        {
            in.type = INPUT_KEYBOARD;
            in.ki.wVk = static_cast<WORD>(e.key.vk);
            // DIK codes carry the extended flag in bit 0x80, which SendInput wants separately:
            // DIK_UP is 0xC8 and becomes scan code 0x48 plus KEYEVENTF_EXTENDEDKEY. Without a DIK
            // code the scan code is derived from the virtual key.
            const unsigned scan = e.key.dik ? e.key.dik : ::MapVirtualKeyA(e.key.vk, MAPVK_VK_TO_VSC);
            in.ki.wScan = static_cast<WORD>(scan & 0x7F);
            in.ki.dwFlags = (scan & 0x80 ? KEYEVENTF_EXTENDEDKEY : 0) | (e.kind == Event::Kind::KeyUp ? KEYEVENTF_KEYUP : 0);
            break;
        }
        case Event::Kind::MouseMove:
            in.type = INPUT_MOUSE;
            in.mi.dx = e.x;
            in.mi.dy = e.y;
            in.mi.dwFlags = MOUSEEVENTF_MOVE;
            break;
        case Event::Kind::MouseWheel:
            in.type = INPUT_MOUSE;
            // e.x counts notches and may be negative: -2 gives -240, carried as the same bits in
            // the unsigned field.
            in.mi.mouseData = static_cast<DWORD>(e.x * WHEEL_DELTA);
            in.mi.dwFlags = MOUSEEVENTF_WHEEL;
            break;
        case Event::Kind::MouseDown:
        case Event::Kind::MouseUp:
        {
            static const DWORD down[] = {MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_MIDDLEDOWN};
            static const DWORD up[] = {MOUSEEVENTF_LEFTUP, MOUSEEVENTF_RIGHTUP, MOUSEEVENTF_MIDDLEUP};
            in.type = INPUT_MOUSE;
            // e.x is the index into these tables, so it must be 0 for left, 1 for right or 2 for
            // middle; it is not checked here.
            in.mi.dwFlags = (e.kind == Event::Kind::MouseDown ? down : up)[e.x];
            break;
        }
        case Event::Kind::Resize:
        {
            // A zero in either dimension means minimise, matching how Open treats its size.
            if (e.x == 0 || e.y == 0)
            {
                ::ShowWindow(s.window, SW_MINIMIZE);
                return;
            }
            // A minimised window has to be restored first, or the new size would not apply to the
            // visible window.
            if (::IsIconic(s.window))
                ::ShowWindow(s.window, SW_RESTORE);
            RECT frame{0, 0, e.x, e.y};
            ::AdjustWindowRectEx(&frame, kStyle, FALSE, 0);
            ::SetWindowPos(s.window, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                           SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            return;
        }
        // Nothing to inject: the picture is taken by the render thread, from the file name in the
        // PresentJob.
        case Event::Kind::Screenshot:
            return;
        case Event::Kind::MouseTo:
        {
            // An absolute move: the point in the primary screen's 0..65535
            // scale, rounded up so that it maps back onto the same pixel.
            POINT at{e.x, e.y};
            ::ClientToScreen(s.window, &at);
            // At least 1, so a failed metrics call, which returns 0, cannot lead to a division by
            // zero.
            const long long w = std::max(1, ::GetSystemMetrics(SM_CXSCREEN));
            const long long h = std::max(1, ::GetSystemMetrics(SM_CYSCREEN));
            in.type = INPUT_MOUSE;
            // With x 100 on a 1920 wide screen this gives 3414, and 3414 * 1920 / 65536 is 100
            // again. Rounding down would give 3413, which maps back to 99.
            in.mi.dx = static_cast<LONG>((at.x * 65536LL + w - 1) / w);
            in.mi.dy = static_cast<LONG>((at.y * 65536LL + h - 1) / h);
            in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
            break;
        }
        // A window brought to the front comes to the top too, as the task
        // switcher and a click do (with no window manager, Wine changes
        // only the focus).
        case Event::Kind::FocusOther:
            if (HWND other = s.Other())
            {
                ::SetWindowPos(other, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
                ::SetForegroundWindow(other);
                // Both windows belong to this thread, so the focus messages of each are dispatched
                // here.
                s.Pump();
            }
            return;
        case Event::Kind::FocusGame:
            ::SetWindowPos(s.window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
            ::SetForegroundWindow(s.window);
            s.Pump();
            return;
        case Event::Kind::Wait:
            s.WaitPumping(nullptr, static_cast<DWORD>(e.seconds * 1000.0));
            return;
        }
        ::SendInput(1, &in, sizeof in);
    }

    // Takes things down in the order of their dependence: the render thread with its swap chain,
    // then the input devices, then the windows they were tied to. DestroyWindow works only on the
    // thread that created the window, so this must run on the one that called Open. Calling it
    // again is harmless because each handle is nulled.
    void GameWindow::Close()
    {
        State& s = *m;
        if (s.thread)
        {
            // Lets the last frame finish, so its results are complete, before stop is set.
            s.WaitPumping(s.idle);
            {
                std::lock_guard<std::mutex> hold(s.lock);
                s.stop = true;
            }
            ::SetEvent(s.work);
            // A thread handle becomes signalled when the thread ends. Messages are pumped
            // meanwhile because releasing the swap chain may still need this thread's window.
            s.WaitPumping(s.thread);
            ::CloseHandle(s.thread);
            s.thread = nullptr;
        }
        for (IDirectInputDevice8A* dev : {s.mouse, s.keyboard})
            if (dev)
                dev->Unacquire();
        Release(s.mouse);
        Release(s.keyboard);
        Release(s.input);
        if (s.window)
        {
            ::DestroyWindow(s.window);
            s.Pump();
            s.window = nullptr;
        }
        if (s.other)
        {
            ::DestroyWindow(s.other);
            s.Pump();
            s.other = nullptr;
        }
        // Closed last, when no thread is left that could wait on them.
        for (HANDLE* h : {&s.work, &s.idle, &s.ready})
            if (*h)
            {
                ::CloseHandle(*h);
                *h = nullptr;
            }
    }

    // Null before Open and after Close; Report prints the separately kept made handle for that
    // reason.
    void* GameWindow::Handle() const { return m->window; }

    // After this, what the render thread wrote for the last frame may be read until the next
    // Present.
    void GameWindow::Settle()
    {
        if (m->thread)
            m->WaitPumping(m->idle);
    }

    void GameWindow::Observe(WindowRead& read)
    {
        State& s = *m;
        HWND front = ::GetForegroundWindow();
        DWORD process = 0;
        if (front)
            ::GetWindowThreadProcessId(front, &process);
        // The two known windows are matched by handle before the process is looked at, since both
        // belong to this process. "plugin" is therefore any further window of the process, and
        // "outside" one of another process.
        if (!front || front == ::GetDesktopWindow())
            read.front = "none";
        else if (front == s.window)
            read.front = "game";
        else if (front == s.other)
            read.front = "other";
        else
            read.front = process == ::GetCurrentProcessId() ? "plugin" : "outside";
        POINT at{};
        // Client coordinates, so they are negative when the pointer is left of or above the client
        // area. If a call fails, the values in read stay as they were.
        if (s.window && ::GetCursorPos(&at) && ::ScreenToClient(s.window, &at))
        {
            read.cursorX = at.x;
            read.cursorY = at.y;
        }
    }

    // Reads a vector the render thread grows without a lock, so call it only after Settle or
    // Close. False also covers frames that are out of range or were never sampled.
    bool GameWindow::DrawnOver(int frame) const
    {
        const auto& over = m->drawnOver;
        return frame >= 0 && static_cast<std::size_t>(frame) < over.size() && over[static_cast<std::size_t>(frame)] == 1;
    }

    // Raw performance counter ticks, not milliseconds; 0 if no window was made.
    long long GameWindow::CreatedAt() const { return m->createdAt; }
    int GameWindow::ClientWidth() const { return m->clientWidth; }
    int GameWindow::ClientHeight() const { return m->clientHeight; }
    int GameWindow::KeyMessages() const { return m->keyMessages; }
    int GameWindow::MouseMessages() const { return m->mouseMessages; }

    // Writes key=value lines from values that outlive Close. Several are plain fields of the
    // render thread, such as lastError and the buffer size, so that thread has to be idle or
    // stopped.
    void GameWindow::Report(std::FILE* r) const
    {
        const State& s = *m;
        std::fprintf(r, "window-title=%s\n", kTitle);
        std::fprintf(r, "window-found-by-title=%d\n", s.foundByTitle ? 1 : 0);
        std::fprintf(r, "window-client=%d %d\n", s.createdWidth, s.createdHeight);
        std::fprintf(r, "window-handle=0x%016llX\n",
                     static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(s.made)));
        std::fprintf(r, "main-thread=%lu\n", static_cast<unsigned long>(s.mainThread));
        std::fprintf(r, "window-thread=%lu\n", static_cast<unsigned long>(s.windowThread));
        std::fprintf(r, "render-thread=%lu\n", static_cast<unsigned long>(s.renderThread));
        std::fprintf(r, "present-thread=%lu\n", static_cast<unsigned long>(s.presentThread.load()));
        std::fprintf(r, "present-count=%llu\n", static_cast<unsigned long long>(s.presents.load()));
        std::fprintf(r, "present-errors=%llu\n", static_cast<unsigned long long>(s.presentErrors.load()));
        std::fprintf(r, "resizes=%llu\n", static_cast<unsigned long long>(s.resizes.load()));
        std::fprintf(r, "resize-errors=%llu\n", static_cast<unsigned long long>(s.resizeErrors.load()));
        std::fprintf(r, "buffer-size=%d %d\n", s.bufferWidth, s.bufferHeight);
        std::fprintf(r, "present-longest-ms=%.0f\nresize-longest-ms=%.0f\n", s.presentLongestMs, s.resizeLongestMs);
        std::fprintf(r, "screenshots=%llu\n", static_cast<unsigned long long>(s.screenshots.load()));
        std::fprintf(r, "screenshot-errors=%llu\n", static_cast<unsigned long long>(s.screenshotErrors.load()));
        for (const auto& [file, colour] : s.screenColours)
            std::fprintf(r, "screen-colour-%s=%s\n", file.c_str(), colour.c_str());
        std::fprintf(r, "window-foreground=%d\n", s.foreground ? 1 : 0);
        std::fprintf(r, "window-refocused=%d\n", s.refocused);
        std::fprintf(r, "window-key-messages=%d\n", s.keyMessages.load());
        std::fprintf(r, "window-mouse-messages=%d\n", s.mouseMessages.load());
        std::fprintf(r, "input-errors=%llu\n", static_cast<unsigned long long>(s.inputErrors));
        std::fprintf(r, "input-reacquired=%llu\n", static_cast<unsigned long long>(s.reacquired));
        // The calls made while the function's entry led into another module, and that module.
        const std::pair<const char*, const Detours*> detours[] = {{"present", &s.presentDetours},
                                                                  {"resize", &s.resizeDetours},
                                                                  {"input-state", &s.stateDetours},
                                                                  {"input-data", &s.dataDetours}};
        for (const auto& [name, d] : detours)
            std::fprintf(r, "%s-detoured=%llu\n%s-detour=%s\n", name, static_cast<unsigned long long>(d->calls.load()),
                         name, d->module.c_str());
        // The libraries in use, by their file names.
        for (const char* name : {"d3d11.dll", "dxgi.dll", "dinput8.dll"})
        {
            char path[MAX_PATH] = {};
            // Null if the library is not loaded, and the line then has an empty path. The count is
            // not raised, so there is nothing to free.
            HMODULE module = ::GetModuleHandleA(name);
            if (module)
                ::GetModuleFileNameA(module, path, MAX_PATH);
            // The precision cuts off the four characters of ".dll": d3d11.dll has 9, so 5 are
            // printed and the key is module-d3d11.
            std::fprintf(r, "module-%.*s=%s\n", static_cast<int>(std::strlen(name) - 4), name, path);
        }
        if (!s.lastError.empty())
            std::fprintf(r, "device-error=%s\n", s.lastError.c_str());
    }
}
