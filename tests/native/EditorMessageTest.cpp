// The menu's message handler against messages that come back into it: a
// window procedure gets the messages its own calls send to the window (the
// capture change of ReleaseCapture, Wine's hit test in TrackMouseEvent) on
// the same thread, before those calls return.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <thread>

#include "HeadlessMenu.h"
#include "TestSupport.h"
#include "base/Log.h"
#include "config/ConfigSystem.h"
#include "editor/Menu.h"

namespace
{
    struct NoRequests final : Menu::ControllerRequests
    {
        void ResetState(bool) override {}
        void FirstPersonBody() override {}
        void ThirdPersonArms() override {}
    };

    constexpr unsigned kMouseMove = 0x0200, kLeftUp = 0x0202, kCaptureChanged = 0x0215, kHitTest = 0x0084;
}

TEST(EditorMessageTest, AMessageSentWhileOneIsHandledGoesOnWithoutWaitingForItself)
{
    TestSupport::TempFolder folder;
    Log::Open(folder.Path() + "menu.log");
    Log::SetPrintLevel(-1);
    ConfigSystem config;
    config.m_ConfigPath = folder.Path();
    config.m_ConfigFile = folder.Path() + "LorvaneAE.ini";
    std::filesystem::copy_file(TestSupport::SourceDir() + "/dist/LorvaneAE.ini", config.m_ConfigFile);
    config.ReadSettings();
    config.MenuMode = 2;
    config.MenuKey = 0x2D;
    NoRequests requests;
    Model::HeadlessMenuState state;
    int game = 0;
    state.gameWindow = state.foreground = &game;
    state.visible[&game] = true;
    auto menu = std::make_unique<Menu::UIMenu>(&game, std::make_unique<Model::HeadlessMenuPlatform>(state), config,
                                               requests);
    ASSERT_TRUE(menu->Load());
    auto frame = [&] {
        menu->NewFrame();
        menu->Update();
        menu->Render();
    };
    state.held = {Menu::kKeyLeftShift, 0x2D};
    frame();
    state.held.clear();
    ASSERT_TRUE(menu->IsOpen());
    frame();

    struct Case
    {
        unsigned outer, inner;
    };
    for (const Case c : {Case{kLeftUp, kCaptureChanged}, Case{kMouseMove, kHitTest}})
    {
        SCOPED_TRACE(c.outer);
        std::vector<unsigned> seen;
        state.duringMessage = [&](unsigned message) {
            seen.push_back(message);
            if (message == c.outer)
                menu->HandleMessage(&game, c.inner, 0, 0);
        };
        // On a thread of its own: a handler that waits for itself never
        // returns, and the test says so instead of hanging.
        std::packaged_task<std::intptr_t()> task([&] { return menu->HandleMessage(&game, c.outer, 0, 0); });
        std::future<std::intptr_t> done = task.get_future();
        std::thread window(std::move(task));
        if (done.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
        {
            std::fprintf(stderr, "HandleMessage waited for its own lock on a message sent from inside it\n");
            std::abort();
        }
        window.join();
        EXPECT_EQ(seen, (std::vector<unsigned>{c.outer, c.inner})) << "both reached the back end";
        frame(); // the frame operations still take the lock
        state.duringMessage = nullptr;
    }
    EXPECT_TRUE(menu->IsOpen());
    menu.reset();
    Log::Close();
}
