// The stand-in game's scenario reader, on any scenario text and any settings
// file text (the part of the input after the first two zero bytes; without
// them the settings file cannot be read). Properties: a scenario it accepts
// is one the stand-in can play (a timeline of known situations with 1 to
// kMaxFrames frames in all, window sizes and delays in range, every input
// line before a frame that plays, events in file order); the settings text
// it hands over differs from the file only in the lines of the set keys,
// and has as many lines; a scenario it refuses gets one line
// "FILE:LINE: ..." naming the file.
#include "FuzzSupport.h"
#include "Scenario.h"

#include <cstdint>
#include <string>

namespace
{
    std::string g_Settings;
    bool g_HasSettings = false;

    bool ReadSettings(const std::string&, std::string& text)
    {
        if (!g_HasSettings)
            return false;
        text = g_Settings;
        return true;
    }

    std::vector<std::string> Lines(const std::string& text)
    {
        std::vector<std::string> lines;
        std::size_t start = 0;
        for (;;)
        {
            const std::size_t end = text.find('\n', start);
            lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
            if (end == std::string::npos)
                return lines;
            start = end + 1;
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find(std::string("\0\0", 2));
    const std::string text = input.substr(0, split);
    g_HasSettings = split != std::string::npos;
    g_Settings = g_HasSettings ? input.substr(split + 2) : std::string();

    const std::string file = "scenarios/fuzz.txt";
    StandIn::Scenario scenario;
    std::string error;
    if (!StandIn::ParseScenario(file, text, &ReadSettings, scenario, error))
    {
        FUZZ_CHECK(error.rfind(file + ":", 0) == 0, Fuzz::Show(error));
        FUZZ_CHECK(error.find('\n') == std::string::npos, Fuzz::Show(error));
        FUZZ_CHECK(error.find('\0') == std::string::npos, Fuzz::Show(error));
        return 0;
    }

    const std::string shown = Fuzz::Show(text);
    FUZZ_CHECK(!scenario.timeline.empty(), shown);
    long total = 0;
    for (const StandIn::Segment& s : scenario.timeline)
    {
        FUZZ_CHECK(StandIn::IsSituation(s.situation) && s.frames >= 1 && s.frames <= StandIn::kMaxFrames, shown);
        total += s.frames;
    }
    FUZZ_CHECK(total == scenario.Frames() && total <= StandIn::kMaxFrames, shown);
    const auto side = [](int v) { return v >= 0 && v <= StandIn::kMaxWindowSide; };
    FUZZ_CHECK(side(scenario.windowWidth) && side(scenario.windowHeight) &&
                   (scenario.windowWidth == 0) == (scenario.windowHeight == 0),
               shown);
    FUZZ_CHECK(scenario.windowDelay == -1 || (scenario.windowDelay >= 0 && scenario.windowDelay <= 600), shown);
    int frame = 0, line = 0;
    for (const StandIn::Event& e : scenario.events)
    {
        const bool screenshot = e.kind == StandIn::Event::Kind::Screenshot;
        FUZZ_CHECK(screenshot ? e.frame >= 0 && e.frame < total : e.frame < total, shown);
        FUZZ_CHECK(e.line >= line && (screenshot ? e.frame + 1 : e.frame) >= frame, shown);
        line = e.line;
        frame = screenshot ? e.frame + 1 : e.frame;
        if (e.kind == StandIn::Event::Kind::Resize)
            FUZZ_CHECK(side(e.x) && side(e.y) && (e.x == 0) == (e.y == 0), shown);
    }

    if (!scenario.withSettings)
    {
        FUZZ_CHECK(scenario.sets.empty() && scenario.settingsText.empty(), shown);
        return 0;
    }
    FUZZ_CHECK(g_HasSettings, "a settings file that cannot be read was accepted");
    const std::vector<std::string> before = Lines(g_Settings), after = Lines(scenario.settingsText);
    FUZZ_CHECK(before.size() == after.size(), shown);
    for (std::size_t i = 0; i < before.size(); ++i)
    {
        if (before[i] == after[i])
            continue;
        bool setKey = false;
        for (const auto& [key, value] : scenario.sets)
        {
            const std::size_t eq = before[i].find('=');
            const std::size_t first = before[i].find_first_not_of(" \t");
            if (eq == std::string::npos || first == std::string::npos || first > eq)
                continue;
            std::string k = before[i].substr(first, eq - first);
            k.erase(k.find_last_not_of(" \t") + 1);
            setKey = setKey || (k == key && after[i].substr(0, eq + 1) == before[i].substr(0, eq + 1));
        }
        FUZZ_CHECK(setKey, "line " + std::to_string(i + 1) + " changed: " + Fuzz::Show(after[i]));
    }
    return 0;
}
