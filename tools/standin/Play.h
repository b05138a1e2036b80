// The stand-in game's world and frame loop: the model host's player, camera
// and skeletons, with the game's globals where the planted code refers to
// them, played frame by frame through the routines of GameCode.h.
//
// One frame, in the game's order:
//   1. main update: the call at MainUpdateCallSite; the routine it calls is
//      the game's main update, which moves the actor back to its place, tests
//      the gamepad (ControllerBufferSite), asks the arm queries
//      (VirtualCall388Site1..3, VirtualCall468Site), calls GatedFn, calls
//      FlagHookFn1 and FlagHookFn2 when the camera changed, attaches an
//      effect as each situation begins (the four effect sites),
//      and runs the pitch code (NopPatchSite1..3) and the two load sites;
//   2. camera update: the game places its camera (at the head in first
//      person, behind it otherwise) and calls the current camera state's
//      update at UpdateCameraSite;
//   3. node update: the player's third-person root through
//      NodeUpdateCallSite, the both-roots routine at BothRootsCallSite, the
//      first-person root;
//   4. present: the frame is handed to the render thread (GameWindow.h),
//      which presents it while the next frame runs.
// Every frame starts by pumping the window's messages and reading the input
// devices; the scenario's input and window lines happen between frames.
//
// Each situation of the timeline begins from standing in first person (the
// world reset, the game's pitch limits kept): its first frame is that start,
// its own steps follow (a transition such as mounting takes the next few
// frames). The map and the dialogue menu open over the situation before them.
#pragma once

#include "Scenario.h"

#include <cstdio>
#include <functional>
#include <string>

namespace StandIn
{
    struct PlayOptions
    {
        std::string tracePath;     // the CSV trace; its -hidden.csv and -segments.csv beside it
        bool summary = true;       // the per-situation summary on standard output
        std::FILE* report = nullptr;  // "key=value" lines: counts of every site and function
        std::string shotFolder;       // where relative screenshot files go (with its trailing separator)
        // The frame rate a display's vertical sync would hold the game to:
        // each frame starts no sooner than 1/rate after the one before it
        // (the main thread waits, pumping messages). It wins over the
        // scenario's frame-rate line (FramePacer.h). 0: the scenario's rate,
        // or every frame starts as soon as the last is done.
        double framesPerSecond = 0;
        // How long the process stays after its window is gone, at most,
        // while the threads a plug-in ran at the last frame all still run
        // (0: it does not wait).
        double lingerMs = 0;
    };

    // The world must exist before the plug-in loads (its hooks read the
    // game's globals); `loadPlugin` loads it and returns whether it accepted;
    // `send` delivers a script extender message to it.
    int Play(const Scenario& scenario, const PlayOptions& options, const std::function<bool()>& loadPlugin,
             const std::function<void(unsigned)>& send);
}
