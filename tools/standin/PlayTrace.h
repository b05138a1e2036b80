// What a session of the stand-in game (Play.h) leaves behind: one row per
// frame, written as the CSV trace (with its -hidden.csv and -segments.csv
// beside it) and summed up per situation on standard output, and the
// report's "key=value" lines: the counts of every site and function, the
// window's, and the threads of the process as a debugger lists them.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "GameCode.h"
#include "GameWindow.h"
#include "Scenario.h"

namespace StandIn
{
    struct Vec
    {
        float x = 0, y = 0, z = 0;
    };

    struct Row
    {
        int frame = 0;
        int segment = 0;
        int cameraId = 0;
        float worldFOV = 0, firstPersonFOV = 0, nearDistance = 0;
        Vec gameCamera, camera, head;
        Vec player;  // the actor's position this frame
        Vec body;    // the third-person root at the end of the frame
        float headTurn = 0, cameraTurn = 0;  // degrees away from the game's camera
        std::vector<std::string> hidden;
        float armLeft = 0, armRight = 0;
        float sittingDown = 0, mountedUp = 0, mountedDown = 0, flyingUp = 0, flyingDown = 0;
        float threshold = 0;
        bool stickMoved = false;
        int armQuery[4] = {};
        bool gatedRan = false;
        bool bodyDrawn = false;
        bool scalesRestored = true;
        int nopRan = 0;
        int load1 = 0, load2 = 0;
        std::string effects;  // bit 0 of the player's byte +0xBDB as each effect routine saw it
        WindowRead windows;   // the window in front and the pointer, at the start of the frame
        bool drawnOver = false;  // the presented picture carried something over its top rows
        InputRead input;      // what the input devices gave this frame
        int clientWidth = 0, clientHeight = 0;
        double micros = 0;
        double ms = 0;       // when the frame started, after message 8
    };

    // The first and last frame of each situation of the timeline.
    using Segments = std::vector<std::pair<int, int>>;

    bool WriteTrace(const std::string& path, const Scenario& scenario, const std::vector<Row>& rows,
                    const Segments& segments);

    void PrintSummary(const Scenario& scenario, const std::vector<Row>& rows, const Segments& segments, bool loaded);

    // This process's threads by the module their start routine lies in, as
    // a debugger lists them: "NAME:COUNT" joined with ' ', by name.
    // `plugins` (when given) gets the ids of those started in a module
    // loaded from the game's plug-in folder.
    std::string ThreadStarts(std::set<DWORD>* plugins = nullptr);

    // What the report tells beyond the rows and the window.
    struct SessionFacts
    {
        const LinkBlock* links = nullptr;   // the sites' and functions' counts the planted code kept
        std::uint64_t gatedCalls = 0;       // the game's own calls of GatedFn, FlagHookFn1 and FlagHookFn2
        std::uint64_t flagCalls[2] = {};
        std::uint64_t presents = 0;
        bool lockBalanced = true;
        double windowShownMs = 0;           // when the window appeared, after message 8 (negative: before it)
        std::string threadsPlaying, threadsClosed;   // ThreadStarts after the last frame, once the window is gone
        // The plug-ins' threads running before the first frame, those of
        // them that ended while the game played, and those running at the
        // last frame that ended once the window was gone.
        std::size_t pluginThreadsFirst = 0, pluginThreadsEndedPlaying = 0, pluginThreadsEndedClosing = 0;
        double pluginThreadEndedMs = -1;
    };

    void WriteReport(std::FILE* report, const SessionFacts& facts, const std::vector<Row>& rows,
                     const GameWindow& window);
}
