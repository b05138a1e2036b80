// A menu that loads, draws nothing, never consumes a message and writes no
// line of its own. The tests of the window system and of the present hook
// put it in the editor's place (Menu::SetMenuFactory), so that those paths
// run and count frames and messages without the library's menu.
#pragma once

#include <memory>
#include <mutex>

#include "editor/UISystem.h"

namespace Menu
{
    class MinimalMenu final : public Systems::UISystem
    {
    public:
        explicit MinimalMenu(void* window) : m_Window(window) {}

        bool Load() override;
        std::intptr_t HandleMessage(void* window, unsigned message, std::uintptr_t wParam,
                                    std::intptr_t lParam) override;
        void NewFrame() override;
        void Update() override;
        void Render() override;

        void* Window() const { return m_Window; }
        // Frames run and messages seen, for the tests.
        unsigned long Frames() const;
        unsigned long Messages() const;

    private:
        mutable std::mutex m_StateLock; // the user-interface state's one lock
        void* m_Window;
        bool m_IsLoaded = false;
        unsigned long m_Frames = 0;
        unsigned long m_Messages = 0;
    };

    std::shared_ptr<Systems::UISystem> CreateMinimalMenu(void* window);
}
