// The stand-in game as a windowed game: its window (title, delay, client
// size, owner thread), the presents of its render thread, the input devices
// fed by injected input, the resize of its buffers and the screenshots.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "StandInPlay.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>

namespace
{
    using namespace StandInTest;

    constexpr const char* kTitle = "Skyrim Special Edition";

    long Number(const std::string& text) { return std::strtol(text.c_str(), nullptr, 10); }

    // What a test saw of the stand-in's window while it played.
    struct Seen
    {
        bool found = false;
        ULONGLONG afterMs = 0;   // since the process started
        int width = -1, height = -1;
        bool ownedByTheGame = false;
    };

    // Watches for the game's window by its title until the process ends.
    Seen Watch(HANDLE process, DWORD processId)
    {
        Seen seen;
        const ULONGLONG start = ::GetTickCount64();
        while (::WaitForSingleObject(process, 2) == WAIT_TIMEOUT)
        {
            HWND window = ::FindWindowA(nullptr, kTitle);
            if (!window)
                continue;
            DWORD owner = 0;
            ::GetWindowThreadProcessId(window, &owner);
            RECT client{};
            if (owner != processId || !::GetClientRect(window, &client))
                continue;
            seen.found = true;
            seen.afterMs = ::GetTickCount64() - start;
            seen.width = client.right - client.left;
            seen.height = client.bottom - client.top;
            seen.ownedByTheGame = true;
            break;
        }
        return seen;
    }

    // The scenario the input, resize and screenshot tests share.
    const Played& Session()
    {
        static const Played played = Play(R"(settings settings.ini
window-size 640 360
stand 10
key down W
mouse move 40 -30
mouse down left
stand 10
key up W
mouse up left
key press LSHIFT
mouse click right
mouse wheel 2
stand 10
screenshot before.png
resize 800 450
walk 20
screenshot after.png
resize 0 0
stand 10
resize 320 240
sit 10
screenshot small.png
)");
        return played;
    }

    int Sum(const Played& p, const Segment& s, const char* column)
    {
        int total = 0;
        for (std::size_t i = s.first; i <= s.last && i < p.rows.size(); ++i)
            total += static_cast<int>(p.rows[i].Num(column));
        return total;
    }
}

// The window appears with the game's title, after the scenario's delay (from
// message 8), with the client size asked for (0 x 0: minimised), owned by
// the game's main thread.
TEST(StandInWindowTest, WindowAppearsWithTitleAfterDelayAndSize)
{
    struct Case
    {
        const char* lines;
        double delay;   // seconds; negative: the window exists before message 8
        int width, height;
    };
    const Case cases[] = {
        {"", -1, 1024, 576},
        {"window-size 320 200\nwindow-delay 1.5\n", 1.5, 320, 200},
        {"window-size 0 0\nwindow-delay 0\n", 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.lines);
        Seen seen;
        const Played p = Play(std::string("settings settings.ini\n") + c.lines + "stand 400\n", {}, "",
                              [&](HANDLE process, DWORD id) { seen = Watch(process, id); });
        ASSERT_EQ(p.exitCode, 0u) << p.err;
        ASSERT_TRUE(seen.found) << "no window titled " << kTitle << " seen while the game played";
        EXPECT_EQ(seen.width, c.width);
        EXPECT_EQ(seen.height, c.height);
        EXPECT_EQ(p.ReportValue("window-title"), kTitle);
        EXPECT_EQ(p.ReportValue("window-found-by-title"), "1");
        EXPECT_EQ(p.ReportValue("window-client"), std::to_string(c.width) + " " + std::to_string(c.height));
        EXPECT_EQ(p.ReportValue("window-thread"), p.ReportValue("main-thread"));
        const long shown = Number(p.ReportValue("window-shown-ms"));
        if (c.delay < 0)
            EXPECT_LT(shown, 0) << "the window exists before the game's data is loaded";
        else
        {
            EXPECT_GE(shown, static_cast<long>(c.delay * 1000) - 20);
            EXPECT_LT(shown, static_cast<long>(c.delay * 1000) + 1000);
            EXPECT_GE(seen.afterMs, static_cast<ULONGLONG>(c.delay * 1000)) << "seen before the delay was over";
        }
    }
}

// One present a frame, every one from the render thread, which is not the
// window's thread.
TEST(StandInWindowTest, PresentsComeFromTheRenderThread)
{
    const Played& p = Session();
    ASSERT_EQ(p.exitCode, 0u) << p.err;
    ASSERT_EQ(p.rows.size(), 70u);
    EXPECT_EQ(p.ReportValue("present-count"), "70");
    EXPECT_EQ(p.ReportValue("present-errors"), "0");
    const std::string render = p.ReportValue("render-thread");
    EXPECT_NE(render, "0");
    EXPECT_NE(render, "");
    EXPECT_EQ(p.ReportValue("present-thread"), render);
    EXPECT_NE(render, p.ReportValue("window-thread"));
    EXPECT_EQ(p.ReportValue("window-thread"), p.ReportValue("main-thread"));
}

// Keys and mouse buttons injected as a player makes them show up in the
// devices' states and buffered reads the game makes every frame.
TEST(StandInWindowTest, InjectedInputReachesTheDevices)
{
    const Played& p = Session();
    ASSERT_EQ(p.exitCode, 0u) << p.err;
    ASSERT_GE(p.segments.size(), 3u);
    EXPECT_EQ(p.ReportValue("input-errors"), "0");
    const Segment& quiet = p.segments[0];
    const Segment& held = p.segments[1];
    const Segment& released = p.segments[2];

    // Nothing injected yet: nothing read.
    for (const char* column : {"key_events", "mouse_buttons", "mouse_wheel"})
        EXPECT_EQ(Sum(p, quiet, column), 0) << column;
    EXPECT_EQ(p.rows[quiet.last].Text("keys_down"), "");

    // W and the left button held from the first frame that sees them to the
    // end of the segment; the move read as a move right and up. How many
    // frames the input takes to arrive depends on how busy the machine is:
    // only its order is checked, and what is read after the release is
    // counted to the end of the play (nothing is injected after it).
    std::size_t first = held.last + 1;
    for (std::size_t i = held.first; i <= held.last; ++i)
        if (p.rows[i].Text("keys_down") == "W")
        {
            first = i;
            break;
        }
    ASSERT_LE(first, held.last) << "W was not seen down";
    for (std::size_t i = first; i <= held.last; ++i)
    {
        EXPECT_EQ(p.rows[i].Text("keys_down"), "W") << "frame " << i;
        EXPECT_EQ(static_cast<int>(p.rows[i].Num("mouse_buttons")) & 1, 1) << "frame " << i;
    }
    EXPECT_GE(Sum(p, held, "key_events"), 1);
    EXPECT_GE(Sum(p, held, "mouse_events"), 3) << "x, y and the button";
    EXPECT_GE(Sum(p, held, "mouse_dx"), 40) << "the system may speed a move up, never slow it down";
    EXPECT_LE(Sum(p, held, "mouse_dy"), -30);

    // Released: W up, Left Shift down and up, the right button down and up,
    // two wheel clicks.
    struct Expected
    {
        const char* column;
        int sum;
    };
    const Segment afterwards{released.situation, released.first, p.rows.size() - 1};
    const Expected sums[] = {{"key_events", 3}, {"mouse_wheel", 240}, {"mouse_dx", 0}, {"mouse_dy", 0}};
    for (const Expected& e : sums)
        EXPECT_EQ(Sum(p, afterwards, e.column), e.sum) << e.column;
    EXPECT_EQ(Sum(p, afterwards, "mouse_events"), 4) << "left up, right down and up, the wheel";
    EXPECT_EQ(p.rows.back().Text("keys_down"), "");
    EXPECT_EQ(p.rows.back().Text("mouse_buttons"), "0");
}

// Resizing the window: the render thread resizes its buffers and presents on
// without an error; minimised, it keeps its buffers.
TEST(StandInWindowTest, ResizeKeepsPresenting)
{
    const Played& p = Session();
    ASSERT_EQ(p.exitCode, 0u) << p.err;
    ASSERT_EQ(p.segments.size(), 6u);
    struct Client
    {
        const char* situation;
        int n;
        int width, height;
    };
    const Client expected[] = {
        {"stand", 0, 640, 360}, {"walk", 0, 800, 450}, {"stand", 3, 0, 0}, {"sit", 0, 320, 240}};
    for (const Client& c : expected)
    {
        SCOPED_TRACE(std::string(c.situation) + " " + std::to_string(c.n));
        const Row& r = p.Last(c.situation, c.n);
        EXPECT_EQ(static_cast<int>(r.Num("client_w")), c.width);
        EXPECT_EQ(static_cast<int>(r.Num("client_h")), c.height);
    }
    EXPECT_EQ(p.ReportValue("resizes"), "2") << "800 x 450 and 320 x 240; none while minimised";
    EXPECT_EQ(p.ReportValue("resize-errors"), "0");
    EXPECT_EQ(p.ReportValue("present-errors"), "0");
    EXPECT_EQ(p.ReportValue("device-error"), "");
    EXPECT_EQ(p.ReportValue("buffer-size"), "320 240");
    EXPECT_EQ(p.ReportValue("present-count"), std::to_string(p.rows.size()));
}

// A screenshot is the frame presented just before its line: a PNG of the
// window's size at that moment, in the situation's clear colour.
TEST(StandInWindowTest, ScreenshotIsThePresentedFrame)
{
    const Played& p = Session();
    ASSERT_EQ(p.exitCode, 0u) << p.err;
    EXPECT_EQ(p.ReportValue("screenshots"), "3");
    EXPECT_EQ(p.ReportValue("screenshot-errors"), "0");
    struct Shot
    {
        const char* file;
        int width, height;
        unsigned char rgb[3];   // the stand-in's clear colour of the situation
    };
    const Shot shots[] = {
        {"before.png", 640, 360, {40, 70, 110}},   // stand
        {"after.png", 800, 450, {60, 110, 60}},    // walk
        {"small.png", 320, 240, {160, 120, 90}},   // sit
    };
    for (const Shot& s : shots)
    {
        SCOPED_TRACE(s.file);
        const auto it = p.pngs.find(s.file);
        ASSERT_NE(it, p.pngs.end()) << "not written";
        const std::string& png = it->second;
        ASSERT_GT(png.size(), 33u);
        ASSERT_EQ(png.compare(0, 8, "\x89PNG\r\n\x1a\n"), 0);
        ASSERT_EQ(png.compare(12, 4, "IHDR"), 0);
        auto be32 = [&](std::size_t at) {
            return static_cast<int>((static_cast<std::uint32_t>(static_cast<unsigned char>(png[at])) << 24) |
                                    (static_cast<std::uint32_t>(static_cast<unsigned char>(png[at + 1])) << 16) |
                                    (static_cast<std::uint32_t>(static_cast<unsigned char>(png[at + 2])) << 8) |
                                    static_cast<unsigned char>(png[at + 3]));
        };
        EXPECT_EQ(be32(16), s.width);
        EXPECT_EQ(be32(20), s.height);
        int w = 0, h = 0, n = 0;
        unsigned char* pixels = stbi_load_from_memory(reinterpret_cast<const unsigned char*>(png.data()),
                                                      static_cast<int>(png.size()), &w, &h, &n, 4);
        ASSERT_NE(pixels, nullptr) << stbi_failure_reason();
        int off = 0;
        for (int i = 0; i < w * h; ++i)
            for (int k = 0; k < 3; ++k)
                if (std::abs(pixels[i * 4 + k] - s.rgb[k]) > 1)
                {
                    ++off;
                    break;
                }
        stbi_image_free(pixels);
        EXPECT_EQ(off, 0) << "pixels not in the presented colour";
    }
}

// The stand-in's own graphics and input libraries are the system folder's,
// even with libraries of those names in the game folder.
TEST(StandInWindowTest, GraphicsAndInputLibrariesComeFromTheSystemFolder)
{
    const char* const libraries[] = {"d3d11", "dxgi", "dinput8"};
    const Played p = Play("settings settings.ini\nstand 5\nkey press W\nstand 5\n", {}, "", {},
                          [&](const std::string& game) {
                              for (const char* name : libraries)
                                  ASSERT_TRUE(::CopyFileA((HostProcess::SelfFolder() + "NoVersion.dll").c_str(),
                                                          (game + name + ".dll").c_str(), FALSE));
                          });
    ASSERT_EQ(p.exitCode, 0u) << p.err;
    char system[MAX_PATH] = {};
    ASSERT_GT(::GetSystemDirectoryA(system, MAX_PATH), 0u);
    for (const char* name : libraries)
    {
        SCOPED_TRACE(name);
        const std::string path = p.ReportValue(std::string("module-") + name);
        EXPECT_EQ(CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, path.c_str(), -1,
                                 (std::string(system) + "\\" + name + ".dll").c_str(), -1),
                  CSTR_EQUAL)
            << path;
    }
    EXPECT_EQ(p.ReportValue("present-count"), "10");
    EXPECT_EQ(p.ReportValue("present-errors"), "0");
    EXPECT_GE(Sum(p, p.segments.at(1), "key_events"), 2);
}

// The window's thread answers messages all the while the game plays,
// resizes and presents: it never waits for the render thread without
// pumping its messages. (Closing the window at the end takes Wine's X11
// driver two seconds when there is no window manager to withdraw it, so
// what goes unanswered in the last seconds before the game ends is not
// counted.)
TEST(StandInWindowTest, WindowAnswersMessagesWhilePlaying)
{
    int answered = 0;
    ULONGLONG slowest = 0;
    std::vector<ULONGLONG> unanswered;   // when each timed-out message was sent
    ULONGLONG ended = 0;
    const Played p = Play("settings settings.ini\nwindow-size 320 180\nstand 600\nresize 640 360\nwalk 600\n"
                          "resize 0 0\nstand 300\nresize 320 180\nrun 600\n",
                          {}, "", [&](HANDLE process, DWORD id) {
                              if (!Watch(process, id).found)
                                  return;
                              HWND window = ::FindWindowA(nullptr, kTitle);
                              while (::WaitForSingleObject(process, 0) == WAIT_TIMEOUT && ::IsWindow(window))
                              {
                                  DWORD_PTR result = 0;
                                  const ULONGLONG start = ::GetTickCount64();
                                  if (!::SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, 1000, &result))
                                  {
                                      unanswered.push_back(start);
                                      continue;
                                  }
                                  ++answered;
                                  slowest = std::max(slowest, ::GetTickCount64() - start);
                              }
                              ::WaitForSingleObject(process, 60000);
                              ended = ::GetTickCount64();
                          });
    ASSERT_EQ(p.exitCode, 0u) << p.err;
    EXPECT_GT(answered, 50);
    for (ULONGLONG at : unanswered)
        EXPECT_LT(ended - at, 3000u) << "a message went unanswered " << ended - at << " ms before the game ended";
    EXPECT_LT(slowest, 500u) << "ms for one message";
    EXPECT_EQ(p.ReportValue("present-count"), "2100");
    EXPECT_EQ(p.ReportValue("resize-errors"), "0");
}
