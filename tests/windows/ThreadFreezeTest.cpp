// Function entries rewritten while another thread keeps running them: the
// detour layer suspends the other threads and moves any that stand inside the
// rewritten bytes, so the spinning thread never executes half an instruction.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <cstring>
#include <string>

#include "HostProcess.h"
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

namespace
{
    struct Allocator
    {
        std::atomic<bool> stop{false};
        std::atomic<long long> rounds{0};
    };

    DWORD WINAPI AllocateForEver(void* p)
    {
        auto& a = *static_cast<Allocator*>(p);
        // The C library's heap lock, held about half of the time, as by a
        // thread that allocates all the time.
        const HANDLE heap = reinterpret_cast<HANDLE>(_get_heap_handle());
        while (!a.stop.load(std::memory_order_relaxed))
        {
            ::HeapLock(heap);
            for (volatile int spin = 0; spin < 20000; ++spin)
            {
            }
            ::HeapUnlock(heap);
            for (volatile int spin = 0; spin < 20000; ++spin)
            {
            }
            ++a.rounds;
        }
        return 0;
    }

    struct Freezes
    {
        std::atomic<int> done{0};
    };

    void FreezeMany(Freezes* p)
    {
        auto& f = *p;
        for (int i = 0; i < 100; ++i)
        {
            Platform::FreezeOtherThreads freeze;
            ++f.done;
        }
    }
}

// A held thread may be inside the heap: the freeze neither takes nor gives
// back heap memory while it holds threads, or it would wait for ever on the
// held thread's heap lock. A freeze that waits holds every other thread of
// its process, so the freezes run in a child process, which the test ends
// when it does not finish.
TEST(ThreadFreezeChild, DISABLED_FreezesBesideAHeapHolder)
{
    Allocator allocator;
    HANDLE busy = ::CreateThread(nullptr, 0, AllocateForEver, &allocator, 0, nullptr);
    ASSERT_NE(busy, nullptr);
    while (allocator.rounds.load() < 100)
        ::Sleep(1);
    Freezes freezes;
    FreezeMany(&freezes);
    allocator.stop = true;
    ::WaitForSingleObject(busy, 10000);
    ::CloseHandle(busy);
    EXPECT_EQ(freezes.done.load(), 100);
}

TEST(ThreadFreezeTest, HoldingAThreadThatLivesInTheHeapNeverWaitsForIt)
{
    std::string command = "\"" + HostProcess::SelfPath() +
                          "\" --gtest_also_run_disabled_tests --gtest_filter=ThreadFreezeChild.DISABLED_FreezesBesideAHeapHolder";
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(::CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                 &process));
    const DWORD waited = ::WaitForSingleObject(process.hProcess, 60000);
    EXPECT_EQ(waited, WAIT_OBJECT_0) << "a freeze waited for the thread it holds";
    if (waited != WAIT_OBJECT_0)
        ::TerminateProcess(process.hProcess, 1);
    DWORD code = 1;
    ::GetExitCodeProcess(process.hProcess, &code);
    EXPECT_EQ(code, 0u);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
}
