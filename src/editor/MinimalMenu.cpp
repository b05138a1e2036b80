/*
 * Counts frames and messages under one lock and does no other work; Load succeeds once, and the
 * counters run whether or not it was called.
 */
#include "editor/MinimalMenu.h"

#include <new>

namespace Menu
{
    bool MinimalMenu::Load()
    {
        std::lock_guard<std::mutex> guard(m_StateLock);
        if (m_IsLoaded)
            return false;
        m_IsLoaded = true;
        return true;
    }

    std::intptr_t MinimalMenu::HandleMessage(void*, unsigned, std::uintptr_t, std::intptr_t)
    {
        std::lock_guard<std::mutex> guard(m_StateLock);
        ++m_Messages;
        return 0;
    }

    void MinimalMenu::NewFrame()
    {
        std::lock_guard<std::mutex> guard(m_StateLock);
        ++m_Frames;
    }

    void MinimalMenu::Update() {}
    void MinimalMenu::Render() {}

    unsigned long MinimalMenu::Frames() const
    {
        std::lock_guard<std::mutex> guard(m_StateLock);
        return m_Frames;
    }

    unsigned long MinimalMenu::Messages() const
    {
        std::lock_guard<std::mutex> guard(m_StateLock);
        return m_Messages;
    }

    std::shared_ptr<Systems::UISystem> CreateMinimalMenu(void* window)
    {
        // With std::nothrow, new gives null when memory runs out instead of throwing; the
        // shared_ptr then holds null, so callers must test it.
        return std::shared_ptr<Systems::UISystem>(new (std::nothrow) MinimalMenu(window));
    }
}
