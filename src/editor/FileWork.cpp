/*
 * Runs one piece of work at a time on its own thread. m_State goes from Idle to Running in Start,
 * to Done on the thread and back to Idle in TakeResult, which frees Start for the next work.
 */
#include "editor/FileWork.h"

#include <exception>

#include "editor/SafeLog.h"

namespace Menu
{
    FileWork::~FileWork()
    {
        if (m_Thread.joinable())
            m_Thread.join();
    }

    bool FileWork::Start(std::function<bool()> work)
    {
        if (m_State.load(std::memory_order_acquire) != State::Idle)
            return false;
        // The last thread has ended its work: what is left of it is its exit.
        if (m_Thread.joinable())
            m_Thread.join();
        // Set before the thread exists: stored later, it could overwrite a quick thread's Done.
        m_State.store(State::Running, std::memory_order_release);
        try
        {
            m_Thread = std::thread([this, work = std::move(work)] {
                bool result = false;
                try
                {
                    result = work();
                }
                catch (...)
                {
                    Editor::SafeLogLine(" UIMenu Failure:\t\tthe file work ended in an exception");
                }
                // Written before the release store, so TakeResult's acquire load of Done also sees
                // it.
                m_Result = result;
                m_State.store(State::Done, std::memory_order_release);
            });
        }
        catch (const std::exception&)
        {
            m_State.store(State::Idle, std::memory_order_release);
            Editor::SafeLogLine(" UIMenu Failure:\t\tno thread for the file work");
            return false;
        }
        return true;
    }

    bool FileWork::TakeResult(bool& result)
    {
        if (m_State.load(std::memory_order_acquire) != State::Done)
            return false;
        result = m_Result;
        m_State.store(State::Idle, std::memory_order_release);
        return true;
    }

    void FileWork::Abandon()
    {
        // Detached, the thread is no longer joinable, and the destructor does not wait.
        if (m_Thread.joinable())
            m_Thread.detach();
    }
}
