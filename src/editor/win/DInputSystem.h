// Input capture: hooks the two DirectInput 8 device functions through which
// every device of the process delivers its data, and empties what they return
// while the editor blocks the game's input.
#pragma once

#ifndef DIRECTINPUT_VERSION
#define DIRECTINPUT_VERSION 0x0800
#endif
#include <windows.h>
#include <dinput.h>

#include <atomic>

class WindowSystem;

class DInputSystem
{
public:
    static DInputSystem& Get();

    DInputSystem() = default;
    DInputSystem(const DInputSystem&) = delete;
    DInputSystem& operator=(const DInputSystem&) = delete;
    // Teardown: the interface and the two devices are released and the line
    // written, when loaded. The hooks stay.
    ~DInputSystem();

    // Editor thread.
    bool Load();
    // While blocked the hooked functions return no input. Unblocking also
    // presses and releases Left Shift, so that the game does not keep it
    // held down from the key combination that opened the editor.
    void SetInputBlocked(bool blocked);

    static HRESULT STDMETHODCALLTYPE GetDeviceStateHook(IDirectInputDevice8A* device, DWORD size, LPVOID data);
    static HRESULT STDMETHODCALLTYPE GetDeviceDataHook(IDirectInputDevice8A* device, DWORD objectDataSize,
                                                       LPDIDEVICEOBJECTDATA objectData, LPDWORD inOutCount,
                                                       DWORD flags);

    static constexpr std::size_t kGetDeviceStateEntry = 9;
    static constexpr std::size_t kGetDeviceDataEntry = 10;
    // The extended mouse state: three 32-bit axes and eight button bytes.
    static constexpr DWORD kMouseStateSize = 20;
    static constexpr WORD kLeftShiftScanCode = 0x2A;

    std::atomic<bool> m_IsLoaded{false};
    std::atomic<bool> m_BlockInput{false};
    // The window system that loads the capture (set by WindowSystem::Run).
    WindowSystem* m_pWindowSystem = nullptr;
    IDirectInput8A* m_pDirectInput = nullptr;
    IDirectInputDevice8A* m_pMouse = nullptr;
    IDirectInputDevice8A* m_pKeyboard = nullptr;
    std::atomic<void*> m_GetDeviceStateTrampoline{nullptr};
    void* m_GetDeviceStateTarget = nullptr;
    std::atomic<void*> m_GetDeviceDataTrampoline{nullptr};
    void* m_GetDeviceDataTarget = nullptr;
};
