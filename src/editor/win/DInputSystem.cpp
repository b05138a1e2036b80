/*
 * Creates a DirectInput 8 mouse and keyboard, reads the addresses of two device functions out of
 * their function tables and hooks those addresses. Load has to go in that order, since the table
 * entries exist only once there are devices. From then on a call lands in a static detour, which
 * runs the original through its trampoline and then empties the result if m_BlockInput is set.
 * Blocking is thus a change of one atomic flag, and the hooks stay in place either way.
 */
#include "editor/win/DInputSystem.h"

#include <cstring>

#include "base/Log.h"
#include "editor/DirtyLoader.h"
#include "editor/SafeLog.h"
#include "editor/win/WinSupport.h"
#include "game/GameLayout.h"

namespace
{
    using DirectInput8CreateFn = HRESULT(WINAPI*)(HINSTANCE, DWORD, REFIID, LPVOID*, LPUNKNOWN);
    using GetDeviceStateFn = HRESULT(STDMETHODCALLTYPE*)(IDirectInputDevice8A*, DWORD, LPVOID);
    using GetDeviceDataFn = HRESULT(STDMETHODCALLTYPE*)(IDirectInputDevice8A*, DWORD, LPDIDEVICEOBJECTDATA, LPDWORD,
                                                        DWORD);

    // Resolved once and kept.
    DirectInput8CreateFn g_DirectInput8Create = nullptr;

    // The interface and device ids, spelled here so that nothing of
    // DirectInput is linked.
    constexpr GUID kIID_IDirectInput8A = {0xBF798030, 0x483A, 0x4DA2, {0xAA, 0x99, 0x5D, 0x64, 0xED, 0x36, 0x97, 0x00}};
    constexpr GUID kGUID_SysMouse = {0x6F1D2B60, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
    constexpr GUID kGUID_SysKeyboard = {0x6F1D2B61, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

    using Editor::Release;

    // The key is named by scan code alone: with KEYEVENTF_SCANCODE the system goes by wScan, so
    // wVk stays 0. Flags of 0 press the key, KEYEVENTF_KEYUP releases it.
    void SendLeftShift(DWORD flags)
    {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = 0;
        input.ki.wScan = DInputSystem::kLeftShiftScanCode;
        input.ki.dwFlags = KEYEVENTF_SCANCODE | flags;
        ::SendInput(1, &input, sizeof(INPUT));
    }
}

DInputSystem& DInputSystem::Get()
{
    static DInputSystem system;
    return system;
}

DInputSystem::~DInputSystem()
{
    // Nothing is released or logged unless Load has set the flag.
    if (!m_IsLoaded.exchange(false))
        return;
    if (Editor::ProcessEnding())
    {
        // The library's threads are gone: let the references go unreleased.
        m_pDirectInput = nullptr;
        m_pMouse = nullptr;
        m_pKeyboard = nullptr;
    }
    else
    {
        Release(m_pDirectInput);
        Release(m_pMouse);
        Release(m_pKeyboard);
    }
    Editor::SafeLogLine("   DInputSystem Unloaded.");
}

bool DInputSystem::Load()
{
    // The exchange lets one caller through to the setup; a repeated call returns here before it
    // could create or hook anything again.
    if (m_IsLoaded.exchange(true))
        return true;
    LogLine(" DInputSystem Loading...");
    Editor::CheckDirtyLoader("dinput8.dll");

    if (!g_DirectInput8Create)
        g_DirectInput8Create = Editor::SystemFunction<DirectInput8CreateFn>("dinput8.dll", "DirectInput8Create");
    if (!g_DirectInput8Create)
        return false;

    if (FAILED(g_DirectInput8Create(::GetModuleHandleA(nullptr), 0x0800, kIID_IDirectInput8A,
                                    reinterpret_cast<void**>(&m_pDirectInput), nullptr)))
    {
        m_pDirectInput = nullptr;
        LogLine("   DirectInput8Create failed!");
        return false;
    }
    if (FAILED(m_pDirectInput->CreateDevice(kGUID_SysMouse, &m_pMouse, nullptr)))
    {
        m_pMouse = nullptr;
        Release(m_pDirectInput);
        LogLine("   CreateDevice Mouse failed!");
        return false;
    }
    if (FAILED(m_pDirectInput->CreateDevice(kGUID_SysKeyboard, &m_pKeyboard, nullptr)))
    {
        m_pKeyboard = nullptr;
        Release(m_pDirectInput);
        LogLine("   CreateDevice Keyboard failed!");
        return false;
    }

    // Every DirectInput 8 device of the process shares these functions.
    m_GetDeviceStateTarget = Game::VirtualSlot(m_pMouse, kGetDeviceStateEntry);
    // The table entries count from 0 and include IUnknown's three, which puts GetDeviceState at 9
    // and GetDeviceData right after it at 10.
    m_GetDeviceDataTarget = Game::VirtualSlot(m_pKeyboard, kGetDeviceDataEntry);

    if (!Editor::HookFunction(m_GetDeviceStateTarget, reinterpret_cast<void*>(&GetDeviceStateHook), m_GetDeviceStateTrampoline))
        return false;
    LogLine("   MH_CreateHook:\t\t\t[IDirectInputDevice8] GetDeviceState");
    if (!Editor::HookFunction(m_GetDeviceDataTarget, reinterpret_cast<void*>(&GetDeviceDataHook), m_GetDeviceDataTrampoline))
        return false;
    LogLine("   MH_CreateHook:\t\t\t[IDirectInputDevice8] GetDeviceData");
    return true;
}

void DInputSystem::SetInputBlocked(bool blocked)
{
    // Stored before the keystrokes go out: a detour that still saw the block would empty the very
    // data that carries them.
    m_BlockInput = blocked;
    if (!blocked)
    {
        SendLeftShift(0);
        ::Sleep(10);
        SendLeftShift(KEYEVENTF_KEYUP);
    }
}

HRESULT STDMETHODCALLTYPE DInputSystem::GetDeviceStateHook(IDirectInputDevice8A* device, DWORD size, LPVOID data)
{
    DInputSystem& self = Get();
    const auto original = reinterpret_cast<GetDeviceStateFn>(self.m_GetDeviceStateTrampoline.load());
    if (!original)
        return DIERR_NOTINITIALIZED;
    // The device is read even while blocked, so the caller gets the real result code and errors
    // such as a lost device still reach it.
    const HRESULT hr = original(device, size, data);
    // The size tells the mouse's state apart: 3 axes of 4 bytes plus 8 buttons make 20. A read of
    // another size is passed on as the device filled it.
    if (hr == DI_OK && size == kMouseStateSize && data && self.m_BlockInput)
        std::memset(data, 0, kMouseStateSize);
    return hr;
}

HRESULT STDMETHODCALLTYPE DInputSystem::GetDeviceDataHook(IDirectInputDevice8A* device, DWORD objectDataSize,
                                                          LPDIDEVICEOBJECTDATA objectData, LPDWORD inOutCount,
                                                          DWORD flags)
{
    DInputSystem& self = Get();
    const auto original = reinterpret_cast<GetDeviceDataFn>(self.m_GetDeviceDataTrampoline.load());
    if (!original)
        return DIERR_NOTINITIALIZED;
    const HRESULT hr = original(device, objectDataSize, objectData, inOutCount, flags);
    // The original has already run, so without DIGDD_PEEK the events have left the device's buffer
    // and do not turn up after unblocking. A count of 0 tells the caller that there were none.
    if (hr == DI_OK && inOutCount && self.m_BlockInput)
        *inOutCount = 0;
    return hr;
}
