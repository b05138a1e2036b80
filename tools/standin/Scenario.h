// A scenario for the stand-in game: the settings file the plug-in gets, edits
// to it, and a timeline of situations, each held for a number of frames.
//
//     # comments run from '#' to the end of the line
//     settings ../../../dist/LorvaneAE.ini    (relative to this file; "none": no settings file)
//     set bEnableFOVOverride 0                (a KEY=VALUE line of that file, changed)
//     window-size 1280 720                    (the window's client area; "0 0": minimised)
//     window-delay 3                          (the window appears 3 s after message 8)
//     frame-rate 60                           (frames paced to 60 a second; default: as fast as they go)
//     look 35                                 (the player looks 35 degrees down in every situation; default 0)
//     pictures pictures.png                   (a picture of each situation's last frame, and their contact sheet)
//     walk 30                                 (situation, frames)
//     key down W                              (input and window lines: before the next frame)
//     mouse move 10 -5
//     screenshot walk.png                     (the frame last presented, as a PNG)
//     ride 60
//
// Input and window lines of the timeline (each happens before the frame that
// follows it; "screenshot" saves the frame presented just before it):
//     key down|up|press KEY       KEY: a name of Keys() (A, W, LSHIFT, F1, ...) or a virtual-key number (0x41)
//     mouse move DX DY            relative, in mickeys
//     mouse down|up|click left|right|middle
//     mouse wheel CLICKS          one click is 120 units
//     resize W H                  the window's client area ("0 0": minimised)
//     screenshot FILE             relative to the trace's folder (the game folder without a trace)
//     mouse to X Y                the pointer to (X, Y) of the game window's client area, as an
//                                 absolute move of the mouse
//     focus-other                 a window of another application comes to the front (the
//                                 stand-in's own second window: under a virtual display with no
//                                 window manager an injected Alt+Tab switches nothing)
//     focus-game                  the player clicks the game window back to the front
//     wait SECONDS                time passes with no frame (the window's messages are pumped),
//                                 as while the game loads; up to 60 seconds
//
// Before the timeline, "font FILE" (relative to this file, or absolute; a
// path such as /usr/share/... is a file of the Linux side under Wine) puts a
// copy of a font file in the settings folder's Fonts folder under its own
// name, as a player installs one for the editor.
//
// "pictures SHEET" draws, at the last frame of each situation, the player's
// figure as the plug-in's camera sees it (Picture.h) into a PNG named after
// the situation (walk.png; a situation played again: walk-2.png) beside the
// trace, and all of them side by side into SHEET (relative like screenshots).
//
// The settings line comes first, the set lines before the timeline. Each
// situation begins from standing in first person (one frame), "map" and
// "talk" open their menu over the situation before them. Reading
// stops at the first fault with one line "FILE:LINE: what is wrong; what was
// expected" (FILE alone when no line is to blame); nothing is played then.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace StandIn
{
    struct SituationInfo
    {
        const char* name;
        const char* what;   // one line for people (docs/developing.md's table, the usage text)
    };
    // Every situation a timeline may name, in docs/developing.md's order.
    const std::vector<SituationInfo>& Situations();
    bool IsSituation(const std::string& name);

    struct Segment
    {
        std::string situation;
        int frames = 0;
        int line = 0;       // in the scenario file
    };

    // A key the scenario can name: its virtual key and its DirectInput code
    // (the set-1 scan code, 0x80 set for an extended key).
    struct KeyInfo
    {
        const char* name;
        unsigned vk;
        unsigned dik;
    };
    const std::vector<KeyInfo>& Keys();
    // The key of this name (any case); a number (0x41, 65) is a virtual key
    // with no DirectInput code of its own (dik 0). False when neither.
    bool FindKey(const std::string& name, KeyInfo& key);
    // The name of a DirectInput key code ("0x%02X" when it has none here).
    std::string KeyName(unsigned dik);

    // Something that happens between frames: input the player makes, a
    // change to the window, a screenshot.
    struct Event
    {
        enum class Kind
        {
            KeyDown,
            KeyUp,
            MouseMove,
            MouseDown,
            MouseUp,
            MouseWheel,
            Resize,
            Screenshot,
            MouseTo,
            FocusOther,
            FocusGame,
            Wait,
            WindowResize,
            RemakeSwapChain,
        };
        Kind kind = Kind::KeyDown;
        int frame = 0;          // before this frame; a screenshot: of this frame, after its present
        int line = 0;
        KeyInfo key{};          // KeyDown, KeyUp
        int x = 0, y = 0;       // MouseMove: dx, dy; MouseDown/Up: button 0 left, 1 right, 2 middle;
                                // MouseWheel: x clicks; Resize, WindowResize: width, height;
                                // MouseTo: the client point
        double seconds = 0;     // Wait
        std::string file;       // Screenshot
    };

    inline constexpr int kDefaultWindowWidth = 1024;
    inline constexpr int kDefaultWindowHeight = 576;
    inline constexpr int kMaxWindowSide = 8192;

    struct Scenario
    {
        std::string file;                   // as given
        bool withSettings = false;          // false: "settings none"
        std::string settingsPath;           // resolved against the scenario's folder
        std::string settingsText;           // the file's text with the set lines applied
        std::vector<std::pair<std::string, std::string>> sets;
        std::vector<Segment> timeline;
        std::vector<Event> events;          // in the order of the file
        int windowWidth = kDefaultWindowWidth, windowHeight = kDefaultWindowHeight;
        double windowDelay = -1;            // seconds after message 8; negative: the window exists before it
        std::vector<std::string> fonts;     // font files for the settings folder's Fonts, resolved like settingsPath
        double frameRate = 0;               // frames a second the game holds to; 0: unpaced
        std::string picturesSheet;          // "pictures" line's file; empty: no pictures
        double lookDegrees = 0;             // the player's look angle at each situation's start, down
        int Frames() const;
    };

    inline constexpr int kMaxFrames = 1000000;
    inline constexpr double kMaxWait = 60;

    // Reads and checks a scenario, including its settings file and every set
    // line against it. False with `error` set to the one line to show.
    bool LoadScenario(const std::string& file, Scenario& scenario, std::string& error);

    // The same on text already read; `readFile` returns false when a file
    // cannot be read (the settings file is read through it).
    using ReadFileFn = bool (*)(const std::string& path, std::string& text);
    bool ParseScenario(const std::string& file, const std::string& text, ReadFileFn readFile, Scenario& scenario,
                       std::string& error);

    // `text` with the value of each KEY=VALUE line named by `sets` replaced;
    // false with the key's name in `missing` when a key is not in the text.
    bool ApplySets(const std::string& text, const std::vector<std::pair<std::string, std::string>>& sets,
                   std::string& out, std::string& missing);
}
