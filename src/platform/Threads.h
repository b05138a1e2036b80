// Holding the process's other threads while code they may be running is
// rewritten.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Platform
{
    // Called once for each held thread with its instruction pointer; returns
    // where the thread is to continue (the same value leaves it alone).
    using InstructionPointerFix = std::uintptr_t (*)(std::uintptr_t ip, void* context);

    // Suspends every other thread of the process for the object's lifetime
    // and lets `fix` move their instruction pointers; the destructor resumes
    // them. Threads started after the constructor ran are not held.
    //
    // All memory the object needs is taken before the first thread is
    // suspended; while threads are held the caller must not allocate (a held
    // thread may own the heap lock) and must not wait for another thread.
    //
    // Windows: a Toolhelp32 thread snapshot, SuspendThread, and
    // GetThreadContext / SetThreadContext for the instruction pointer.
    // Native (POSIX) build: no portable way exists to stop other threads, so
    // nothing is held and `fix` is never called; there the callers rewrite
    // code only while no other thread runs it (the tests are single-threaded).
    class FreezeOtherThreads
    {
    public:
        explicit FreezeOtherThreads(InstructionPointerFix fix = nullptr, void* context = nullptr);
        ~FreezeOtherThreads();
        FreezeOtherThreads(const FreezeOtherThreads&) = delete;
        FreezeOtherThreads& operator=(const FreezeOtherThreads&) = delete;

        // Number of threads held.
        std::size_t Count() const { return m_Threads.size(); }
        // Number of held threads whose instruction pointer was moved.
        std::size_t Moved() const { return m_Moved; }

    private:
        // The ids of the threads to hold, kept until the destructor: freeing
        // them while threads are held could wait for ever on a heap lock a
        // held thread owns.
        std::vector<unsigned long> m_Ids;
        std::vector<void*> m_Threads; // thread handles (Windows)
        std::size_t m_Moved = 0;
    };
}
