/*
 * Keeps the process-wide failure flag; the first FailMenu call sets it and lifts an active input
 * block.
 */
#include "editor/win/MenuFailure.h"

#include "editor/win/DInputSystem.h"

namespace Editor
{
    namespace
    {
        // Constant-initialised: ready before any static object's constructor.
        std::atomic<bool> g_MenuFailed{false};
    }

    std::atomic<bool>& MenuFailed()
    {
        return g_MenuFailed;
    }

    bool FailMenu() noexcept
    {
        // The exchange picks one winner when two threads fail together.
        if (g_MenuFailed.exchange(true))
            return false;
        DInputSystem& input = DInputSystem::Get();
        if (input.m_BlockInput)
            input.SetInputBlocked(false);
        return true;
    }
}
