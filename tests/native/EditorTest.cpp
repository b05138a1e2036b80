// The editor's portable parts: the window search's count, the geometry of the
// client area, the overlay and the cursor clip, the injector report, the
// minimal menu (also from two threads), and the native build's editor thread.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "PeFixtures.h"
#include "TestSupport.h"
#include "base/Log.h"
#include "editor/DirtyLoader.h"
#include "editor/Editor.h"
#include "editor/Host.h"
#include "editor/MinimalMenu.h"
#include "editor/WindowArithmetic.h"

namespace
{
    // The log lines `run` writes.
    template <typename F>
    std::vector<std::string> Logged(const TestSupport::TempFolder& folder, F run)
    {
        // The log is closed before it is read back, so the lines of `run` are complete in the
        // file. An ASSERT inside `run` leaves only the lambda, and the caller still goes on with
        // the lines.
        const std::string path = folder.Path() + "editor.log";
        Log::Open(path);
        Log::SetPrintLevel(-1);
        run();
        Log::Close();
        return TestSupport::ReadLogLines(path);
    }
}

TEST(EditorSearchTest, MakesTimeoutLessOneSearchesWithinTheCap)
{
    struct Case
    {
        int timeout, searches;
    };
    // The result is the timeout less one, held between 0 and 179: 60 gives 59, 180 gives 179, and
    // 181 stays at 179. INT32_MIN is here because subtracting one from it first would overflow, so
    // the low end has to be tested before the subtraction.
    const Case cases[] = {{-5, 0}, {0, 0}, {1, 0}, {2, 1}, {60, 59}, {179, 178}, {180, 179},
                          {181, 179}, {500, 179}, {INT32_MIN, 0}, {INT32_MAX, 179}};
    for (const Case& c : cases)
        EXPECT_EQ(Editor::SearchLimit(c.timeout), c.searches) << c.timeout;
}

TEST(EditorOverlayPaceTest, AFrameLastsOneRefreshOfTheDisplayOrASixtiethWhenUnknown)
{
    struct Case
    {
        int frequency, rate;
        std::int64_t us;
    };
    const Case cases[] = {{60, 60, 16667}, {144, 144, 6944}, {240, 240, 4167}, {75, 75, 13333},
                          {0, 60, 16667},  {1, 60, 16667},   {-1, 60, 16667},  {5000, 60, 16667}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(Editor::OverlayRefreshRate(c.frequency), c.rate) << c.frequency;
        EXPECT_EQ(Editor::OverlayFrameMicroseconds(c.frequency), c.us) << c.frequency;
    }
}

TEST(EditorGeometryTest, ClientAreaOverlayAndCursorClipFromTheFrame)
{
    struct Case
    {
        Editor::Rect frame;
        int clientWidth, clientHeight;
        int border, inset;
        Editor::Rect onScreen, clip;
    };
    // The first row traced: the frame is 656 by 519, so the border is (656 - 640) / 2 = 8 and the
    // inset is 519 - 480 - 8 = 31. On screen the client starts at 100 + 8 and 80 + 31 and takes
    // its own size from there. The clip's right and bottom are measured back from the frame
    // instead, and its top is that bottom less the client height. Hence the fourth row's top of
    // 100 - 120 = -20, and the last row's right edge of 105 - 2 = 103 beside 102.
    const Case cases[] = {
        // A captioned window: 8-pixel borders, a 31-pixel caption.
        {{100, 80, 756, 599}, 640, 480, 8, 31, {108, 111, 748, 591}, {108, 111, 748, 591}},
        // A borderless pop-up: the client is the frame.
        {{0, 0, 1920, 1080}, 1920, 1080, 0, 0, {0, 0, 1920, 1080}, {0, 0, 1920, 1080}},
        // Off the primary screen's left edge.
        {{-1300, 10, -644, 529}, 640, 480, 8, 31, {-1292, 41, -652, 521}, {-1292, 41, -652, 521}},
        // A client taller than the frame leaves the inset at 0.
        {{0, 0, 100, 100}, 100, 120, 0, 0, {0, 0, 100, 120}, {0, -20, 100, 100}},
        // An odd width difference rounds the border down.
        {{0, 0, 105, 130}, 100, 100, 2, 28, {2, 28, 102, 128}, {2, 28, 103, 128}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.frame.left);
        EXPECT_EQ(Editor::ClientBorder(c.frame, c.clientWidth), c.border);
        EXPECT_EQ(Editor::ClientInset(c.frame, c.clientWidth, c.clientHeight), c.inset);
        const Editor::Rect on = Editor::ClientOnScreen(c.frame, c.clientWidth, c.clientHeight);
        // Compared as vectors so that a failure prints all four edges at once.
        EXPECT_EQ(std::vector<int>({on.left, on.top, on.right, on.bottom}),
                  std::vector<int>({c.onScreen.left, c.onScreen.top, c.onScreen.right, c.onScreen.bottom}));
        const Editor::Rect clip = Editor::CursorClip(c.frame, c.clientWidth, c.clientHeight);
        EXPECT_EQ(std::vector<int>({clip.left, clip.top, clip.right, clip.bottom}),
                  std::vector<int>({c.clip.left, c.clip.top, c.clip.right, c.clip.bottom}));
    }
}

TEST(EditorDirtyLoaderTest, NamesALibraryWithAVersionResourceOnly)
{
    REQUIRE_FIXTURES();
    struct Case
    {
        const char* fixture; // copied into the game folder as `name`, or null for none
        const char* name;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"GraphicsInjector.dll", "d3d11.dll", {"[T]   Dirty Loader Found:\t\tGraphicsInjector v5.9.2.0 (d3d11.dll)"}},
        {"SmoothCam.dll", "dinput8.dll", {"[T]   Dirty Loader Found:\t\tSmoothCam v1.6.0.0 (dinput8.dll)"}},
        {"NeutralTableInjector.dll", "dxgi.dll",
         {"[T]   Dirty Loader Found:\t\tNeutralInjector v4.1.0.0 (dxgi.dll)"}},
        {"NoVersion.dll", "dxgi.dll", {}},
        {nullptr, "dxgi.dll", {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestSupport::TempFolder game;
        if (c.fixture)
            std::filesystem::copy_file(PeFixtures::Path(c.fixture), game.Path() + c.name);
        Editor::SetHost({game.Path()});
        bool found = false;
        const auto lines = Logged(game, [&] { found = Editor::CheckDirtyLoader(c.name); });
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(found, !c.lines.empty());
    }
    Editor::SetHost({});
}

TEST(EditorMenuTest, MinimalMenuLoadsOnceAndConsumesNothing)
{
    int window = 0;
    const auto menu = Menu::CreateMinimalMenu(&window);
    ASSERT_NE(menu, nullptr);
    TestSupport::TempFolder folder;
    const auto lines = Logged(folder, [&] {
        EXPECT_TRUE(menu->Load());
        EXPECT_FALSE(menu->Load()) << "a loaded menu refuses a second load";
        // A result of 0 means the message is not consumed and goes on to the game. The menu still
        // counts it, which gives the 4 expected from Messages() below.
        for (unsigned message : {0x0100u, 0x0200u, 0x0112u, 0x0082u})
            EXPECT_EQ(menu->HandleMessage(&window, message, 0, 0), 0);
        menu->NewFrame();
        menu->Update();
        menu->Render();
    });
    EXPECT_TRUE(lines.empty()) << "the minimal menu writes no line";
    const auto* minimal = dynamic_cast<const Menu::MinimalMenu*>(menu.get());
    ASSERT_NE(minimal, nullptr);
    // NewFrame, Update and Render together make one frame, so only one of the three may advance
    // the counter.
    EXPECT_EQ(minimal->Frames(), 1u);
    EXPECT_EQ(minimal->Messages(), 4u);
    EXPECT_EQ(minimal->Window(), &window);
}

// The menu's state is one, whichever thread calls: in the present-hook mode
// the game window's thread hands it messages while the render thread runs
// its frames. Two threads that each do both must lose nothing (the thread
// sanitizer build checks the same run).
TEST(EditorMenuTest, CallsFromTwoThreadsAreAllCounted)
{
    int window = 0;
    const auto menu = Menu::CreateMinimalMenu(&window);
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->Load());
    constexpr unsigned long kEach = 20000;
    auto calls = [&] {
        for (unsigned long i = 0; i < kEach; ++i)
        {
            menu->HandleMessage(&window, 0x0200u, 0, 0);
            menu->NewFrame();
            menu->Update();
            menu->Render();
        }
    };
    std::thread first(calls), second(calls);
    first.join();
    second.join();
    const auto* minimal = dynamic_cast<const Menu::MinimalMenu*>(menu.get());
    ASSERT_NE(minimal, nullptr);
    EXPECT_EQ(minimal->Frames(), 2 * kEach);
    EXPECT_EQ(minimal->Messages(), 2 * kEach);
}

TEST(EditorThreadTest, NativeBuildRunsNoEditor)
{
    TestSupport::TempFolder folder;
    // Starts at 1 so that the expected 0 can only come from the call.
    unsigned long result = 1;
    const auto lines = Logged(folder, [&] { result = Editor::RunEditorThread(); });
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(lines, std::vector<std::string>{"[T] WindowSystem not Loaded:\t\tno editor on this system"});
}
