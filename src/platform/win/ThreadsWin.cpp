// Windows side of the thread freeze: every other thread of the process is
// suspended, its instruction pointer offered to the fix callback, and resumed
// when the object dies.
#include "platform/Threads.h"

#include <windows.h>
#include <tlhelp32.h>

#include <cstddef>

namespace Platform
{
    FreezeOtherThreads::FreezeOtherThreads(InstructionPointerFix fix, void* context)
    {
        const DWORD process = GetCurrentProcessId();
        const DWORD self = GetCurrentThreadId();

        // Collect the ids first: every allocation happens before the first
        // SuspendThread and every release after the last ResumeThread, since
        // a suspended thread may hold the heap lock (the ids are a member for
        // that reason: a local vector would be freed while threads are held).
        std::vector<unsigned long>& ids = m_Ids;
        HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
        if (snapshot == INVALID_HANDLE_VALUE)
            return;
        THREADENTRY32 entry;
        entry.dwSize = sizeof(entry);
        constexpr DWORD kOwnerEnd = offsetof(THREADENTRY32, th32OwnerProcessID) + sizeof(entry.th32OwnerProcessID);
        if (Thread32First(snapshot, &entry))
        {
            do
            {
                if (entry.dwSize >= kOwnerEnd && entry.th32OwnerProcessID == process && entry.th32ThreadID != self)
                    ids.push_back(entry.th32ThreadID);
                entry.dwSize = sizeof(entry);
            } while (Thread32Next(snapshot, &entry));
        }
        CloseHandle(snapshot);

        m_Threads.reserve(ids.size()); // push_back below never reallocates
        for (DWORD id : ids)
        {
            HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT | THREAD_SET_CONTEXT |
                                           THREAD_QUERY_INFORMATION,
                                       FALSE, id);
            if (!thread)
                continue; // ended since the snapshot
            if (SuspendThread(thread) == static_cast<DWORD>(-1))
            {
                CloseHandle(thread);
                continue;
            }
            m_Threads.push_back(thread);
            if (!fix)
                continue;
            // GetThreadContext also waits until the suspension has taken effect.
            CONTEXT ctx = {};
            ctx.ContextFlags = CONTEXT_CONTROL;
            if (!GetThreadContext(thread, &ctx))
                continue;
            const std::uintptr_t ip = static_cast<std::uintptr_t>(ctx.Rip);
            const std::uintptr_t moved = fix(ip, context);
            if (moved != ip)
            {
                ctx.Rip = static_cast<DWORD64>(moved);
                if (SetThreadContext(thread, &ctx))
                    ++m_Moved;
            }
        }
    }

    FreezeOtherThreads::~FreezeOtherThreads()
    {
        for (void* thread : m_Threads)
        {
            ResumeThread(static_cast<HANDLE>(thread));
            CloseHandle(static_cast<HANDLE>(thread));
        }
    }
}
