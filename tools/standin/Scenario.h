// A scenario for the stand-in game: the settings file the plug-in gets, edits
// to it, and a timeline of situations, each held for a number of frames.
//
//     # comments run from '#' to the end of the line
//     settings ../../../dist/LorvaneAE.ini    (relative to this file; "none": no settings file)
//     set bEnableFOVOverride 0                (a KEY=VALUE line of that file, changed)
//     walk 30                                 (situation, frames)
//     ride 60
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
        const char* what;   // one line for people (the README's table, the usage text)
    };
    // Every situation a timeline may name, in the README's order.
    const std::vector<SituationInfo>& Situations();
    bool IsSituation(const std::string& name);

    struct Segment
    {
        std::string situation;
        int frames = 0;
        int line = 0;       // in the scenario file
    };

    struct Scenario
    {
        std::string file;                   // as given
        bool withSettings = false;          // false: "settings none"
        std::string settingsPath;           // resolved against the scenario's folder
        std::string settingsText;           // the file's text with the set lines applied
        std::vector<std::pair<std::string, std::string>> sets;
        std::vector<Segment> timeline;
        int Frames() const;
    };

    inline constexpr int kMaxFrames = 1000000;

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
