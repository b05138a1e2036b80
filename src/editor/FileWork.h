// The menu's file work (a save, a reading of the file again) on a thread of
// its own: the frame that asks for it never waits for the disk or for the
// settings' save lock, and a later frame takes the outcome.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace Menu
{
    class FileWork
    {
    public:
        FileWork() = default;
        FileWork(const FileWork&) = delete;
        FileWork& operator=(const FileWork&) = delete;
        // Waits for work under way (the menu's teardown, outside any frame).
        ~FileWork();

        // Starts `work` on a thread of its own; false (and nothing started)
        // while earlier work is under way or its outcome not yet taken, or
        // when no thread could be started.
        bool Start(std::function<bool()> work);
        // True while work is under way or its outcome is waiting.
        bool Busy() const { return m_State.load(std::memory_order_acquire) != State::Idle; }
        // The outcome of finished work, once: true with `result` set, false
        // while none has arrived.
        bool TakeResult(bool& result);
        // Lets the thread go unjoined (the process's end, when it may have
        // been ended inside its work).
        void Abandon();

    private:
        enum class State
        {
            Idle,
            Running,
            Done,
        };
        std::atomic<State> m_State{State::Idle};
        bool m_Result = false;
        std::thread m_Thread;
    };
}
