// The menu against what the system around it does: messages that come back
// into its handler while it handles one (a window procedure gets the
// messages its own calls send to the window, such as ReleaseCapture's
// capture change or Wine's hit test in TrackMouseEvent, on the same thread
// before those calls return), and the player switching to another
// application while it is open.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "HeadlessMenu.h"
#include "HeadlessMenuScene.h"
#include "TestSupport.h"
#include "base/Log.h"
#include "config/ConfigSystem.h"
#include "config/FileSave.h"
#include "editor/Menu.h"

namespace
{
    constexpr unsigned kMouseMove = 0x0200, kLeftUp = 0x0202, kCaptureChanged = 0x0215, kHitTest = 0x0084;

    class EditorMenuSystemTest : public ::testing::Test, protected Model::HeadlessMenuScene
    {
    protected:
        void OpenMenu(int mode)
        {
            ASSERT_TRUE(MakeMenu(mode));
            ASSERT_TRUE(OpenEditor());
        }
    };
}

TEST_F(EditorMenuSystemTest, AMessageSentWhileOneIsHandledGoesOnWithoutWaitingForItself)
{
    OpenMenu(2);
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
        Frame(); // the frame operations still take the lock
        state.duringMessage = nullptr;
    }
    EXPECT_TRUE(menu->IsOpen());
}

// Another application in front closes the editor on the next frame; the game
// window is not pulled back over it. Escape brings the game to the front.
TEST_F(EditorMenuSystemTest, SwitchingToAnotherApplicationClosesWithoutTakingTheFrontBack)
{
    for (const int mode : {1, 2})
    {
        SCOPED_TRACE(mode);
        state.foreground = &game;
        const std::size_t focusedAtStart = state.focused.size();
        OpenMenu(mode);
        const std::size_t focusedBefore = state.focused.size();
        state.foreground = &other;
        Frame();
        EXPECT_FALSE(menu->IsOpen());
        EXPECT_EQ(state.foreground, &other);
        EXPECT_EQ(state.focused.size(), focusedBefore) << "no window was brought to the front";

        state.foreground = &game;
        state.held = {Menu::kKeyLeftShift, 0x2D};
        Frame();
        state.held = {Menu::kKeyEscape};
        Frame();
        state.held.clear();
        EXPECT_FALSE(menu->IsOpen());
        if (mode == 1)
        {
            ASSERT_FALSE(state.focused.empty());
            EXPECT_EQ(state.focused.back(), &game);
        }
        else
        {
            // The menu draws on the game's window, which stays in front:
            // no window is focused from the render thread.
            EXPECT_EQ(state.focused.size(), focusedAtStart);
        }
        EXPECT_EQ(state.foreground, &game);
        menu.reset();
    }
}

// A save held up by another program's save lock: the frames go on at once
// (the file work has a thread of its own), the saved window says "Saving..."
// until the outcome arrives, then what it was. Reload from File likewise.
TEST_F(EditorMenuSystemTest, ASaveWaitingForTheSaveLockHoldsUpNoFrame)
{
    OpenMenu(2);
    Platform::FileLock other;
    ASSERT_EQ(LockForSave(other, config.m_ConfigFile, 0), Platform::FileLock::Result::Locked);
    const auto longest = [&](int frames, auto action) {
        auto worst = std::chrono::steady_clock::duration::zero();
        for (int i = 0; i < frames; ++i)
        {
            const auto start = std::chrono::steady_clock::now();
            action();
            worst = std::max(worst, std::chrono::steady_clock::now() - start);
        }
        return std::chrono::duration_cast<std::chrono::milliseconds>(worst).count();
    };
    const auto pressSave = [&] {
        state.held = {Menu::kKeyControl, Menu::kKeyS};
        Frame();
        state.held.clear();
    };
    EXPECT_LT(longest(1, pressSave), 100) << "the frame that asked for the save";
    EXPECT_EQ(menu->Saves(), 1);
    EXPECT_TRUE(menu->ShowSaved());
    EXPECT_TRUE(menu->Saving());
    EXPECT_LT(longest(20, [&] {
                  Frame();
                  std::this_thread::sleep_for(std::chrono::milliseconds(10));
              }),
              100);
    EXPECT_TRUE(menu->Saving()) << "still waiting for the lock";
    other.Unlock();
    ASSERT_TRUE(FinishFileWork());
    EXPECT_FALSE(menu->Saving());
    EXPECT_FALSE(menu->SaveFailed());

    // Reload from File reads on the file work's thread too.
    ASSERT_TRUE(Click("Lorvane AE Editor###SettingsSaved", "OK"));
    ASSERT_TRUE(ChooseMenu("File", "Reload from File"));
    ASSERT_TRUE(FinishFileWork());
    EXPECT_TRUE(config.HasStagedSettings());
}
