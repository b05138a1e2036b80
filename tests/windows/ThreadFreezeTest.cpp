// Function entries rewritten while another thread keeps running them: the
// detour layer suspends the other threads and moves any that stand inside the
// rewritten bytes, so the spinning thread never executes half an instruction.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstring>

#include "hook/Detour.h"
#include "platform/Platform.h"
#include "platform/Threads.h"

namespace
{
    using Fn = unsigned long long (*)(unsigned long long);
    unsigned long long Replacement(unsigned long long) { return 1000; }

    constexpr int kFunctions = 200;
    constexpr int kStride = 32;

    struct Spinner
    {
        unsigned char* code = nullptr;
        std::atomic<bool> stop{false};
        std::atomic<int> current{0};
        std::atomic<long long> calls{0}, hooked{0}, wrong{0};
    };

    DWORD WINAPI Spin(void* p)
    {
        auto& s = *static_cast<Spinner*>(p);
        while (!s.stop.load(std::memory_order_relaxed))
        {
            auto f = reinterpret_cast<Fn>(s.code + s.current.load(std::memory_order_relaxed) * kStride);
            const auto v = f(0);
            ++s.calls;
            if (v == 1000)
                ++s.hooked;
            else if (v != 2)
                ++s.wrong;
        }
        return 0;
    }

    std::uintptr_t Keep(std::uintptr_t ip, void* seen)
    {
        *static_cast<std::uintptr_t*>(seen) = ip;
        return ip;
    }
}

TEST(ThreadFreezeTest, HooksEnabledUnderARunningThread)
{
    Spinner s;
    s.code = static_cast<unsigned char*>(Platform::Allocate(0x10000));
    ASSERT_NE(s.code, nullptr);
    // lea rax,[rcx+1]; six no-operations; lea rax,[rax+1]; ret  -> returns argument + 2
    const unsigned char body[] = {0x48, 0x8D, 0x41, 0x01, 0x90, 0x90, 0x90, 0x90,
                                  0x90, 0x90, 0x48, 0x8D, 0x40, 0x01, 0xC3};
    for (int i = 0; i < kFunctions; ++i)
        std::memcpy(s.code + i * kStride, body, sizeof(body));

    HANDLE thread = ::CreateThread(nullptr, 0, Spin, &s, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    ::Sleep(50);
    {
        std::uintptr_t seen = 0;
        Platform::FreezeOtherThreads freeze(&Keep, &seen);
        EXPECT_GE(freeze.Count(), 1u) << "the spinning thread is held";
        EXPECT_NE(seen, 0u);
    }

    Hook::Registry registry;
    ASSERT_EQ(registry.Initialize(), Hook::Status::Ok);
    int enabled = 0;
    for (int i = 0; i < kFunctions; ++i)
    {
        s.current = i;
        ::Sleep(1);
        void* target = s.code + i * kStride;
        if (registry.Create(target, reinterpret_cast<void*>(&Replacement), nullptr) == Hook::Status::Ok &&
            registry.Enable(target) == Hook::Status::Ok)
            ++enabled;
    }
    ::Sleep(20);
    s.stop = true;
    ASSERT_EQ(::WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
    ::CloseHandle(thread);

    EXPECT_EQ(enabled, kFunctions);
    EXPECT_GT(s.hooked.load(), 0);
    EXPECT_EQ(s.wrong.load(), 0) << "a call saw a half-written entry";
}
