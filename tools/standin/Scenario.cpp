#include "Scenario.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace StandIn
{
    const std::vector<SituationInfo>& Situations()
    {
        static const std::vector<SituationInfo> situations = {
            {"stand", "standing still in first person"},
            {"walk", "walking in first person"},
            {"run", "running"},
            {"sprint", "sprinting"},
            {"sneak", "sneaking"},
            {"draw", "a weapon drawn"},
            {"bow", "aiming a drawn bow"},
            {"third-person", "the game's third-person camera, zoomed out"},
            {"sit", "sitting down on a chair (through the furniture camera)"},
            {"craft", "crafting at a workbench"},
            {"sleep", "sleeping in a bed"},
            {"ride", "mounting a horse, then riding it"},
            {"horse-draw", "drawing a weapon on horseback"},
            {"dragon", "mounting a dragon, then flying it"},
            {"killmove", "a kill move seen by the kill camera"},
            {"ragdoll", "knocked down (ragdoll)"},
            {"death", "dead"},
            {"werewolf", "turning into a werewolf"},
            {"vampire-lord", "turning into a vampire lord"},
            {"lich", "turning into a lich"},
            {"scripted", "a scripted scene"},
            {"map", "the map open, over the situation before it"},
            {"talk", "a conversation (the dialogue menu), over the situation before it"},
            {"load", "a saved game loaded (script extender message 3), standing in first person"},
        };
        return situations;
    }

    bool IsSituation(const std::string& name)
    {
        for (const auto& s : Situations())
            if (name == s.name)
                return true;
        return false;
    }

    int Scenario::Frames() const
    {
        int total = 0;
        for (const auto& s : timeline)
            total += s.frames;
        return total;
    }

    namespace
    {
        std::vector<std::string> Words(const std::string& line)
        {
            std::vector<std::string> words;
            std::istringstream in(line.substr(0, line.find('#')));
            std::string w;
            while (in >> w)
                words.push_back(w);
            return words;
        }

        std::string Folder(const std::string& path)
        {
            const auto slash = path.find_last_of("\\/");
            return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
        }

        bool IsAbsolute(const std::string& path)
        {
            return (!path.empty() && (path[0] == '\\' || path[0] == '/')) || (path.size() > 1 && path[1] == ':');
        }

        std::string SituationList()
        {
            std::string list;
            for (const auto& s : Situations())
                list += (list.empty() ? "" : ", ") + std::string(s.name);
            return list;
        }

        bool ReadWholeFile(const std::string& path, std::string& text)
        {
            std::ifstream in(path, std::ios::binary);
            if (!in)
                return false;
            std::stringstream s;
            s << in.rdbuf();
            text = s.str();
            return true;
        }
    }

    bool ApplySets(const std::string& text, const std::vector<std::pair<std::string, std::string>>& sets,
                   std::string& out, std::string& missing)
    {
        out = text;
        for (const auto& [key, value] : sets)
        {
            bool found = false;
            std::size_t start = 0;
            while (start < out.size())
            {
                std::size_t end = out.find('\n', start);
                if (end == std::string::npos)
                    end = out.size();
                std::size_t k = start;
                while (k < end && (out[k] == ' ' || out[k] == '\t'))
                    ++k;
                const std::size_t eq = out.find('=', k);
                if (eq < end)
                {
                    std::size_t keyEnd = eq;
                    while (keyEnd > k && (out[keyEnd - 1] == ' ' || out[keyEnd - 1] == '\t'))
                        --keyEnd;
                    if (out.compare(k, keyEnd - k, key) == 0 && keyEnd - k == key.size())
                    {
                        std::size_t valueEnd = end;
                        if (valueEnd > eq && out[valueEnd - 1] == '\r')
                            --valueEnd;
                        out.replace(eq + 1, valueEnd - eq - 1, value);
                        found = true;
                        break;
                    }
                }
                start = end + 1;
            }
            if (!found)
            {
                missing = key;
                return false;
            }
        }
        return true;
    }

    bool ParseScenario(const std::string& file, const std::string& text, ReadFileFn readFile, Scenario& scenario,
                       std::string& error)
    {
        scenario = Scenario{};
        scenario.file = file;
        bool settingsSeen = false;
        int settingsLine = 0;
        std::istringstream in(text);
        std::string line;
        int number = 0;
        auto fail = [&](int at, const std::string& what) {
            error = file + (at > 0 ? ":" + std::to_string(at) : std::string()) + ": " + what;
            return false;
        };
        while (std::getline(in, line))
        {
            ++number;
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            const auto words = Words(line);
            if (words.empty())
                continue;
            const std::string& head = words[0];
            if (head == "settings")
            {
                if (settingsSeen)
                    return fail(number, "a second settings line; expected one settings line at the top");
                if (!scenario.timeline.empty() || !scenario.sets.empty())
                    return fail(number, "settings after the timeline; expected the settings line first");
                if (words.size() != 2)
                    return fail(number, "expected \"settings FILE\" or \"settings none\"");
                settingsSeen = true;
                settingsLine = number;
                if (words[1] != "none")
                {
                    scenario.withSettings = true;
                    scenario.settingsPath = IsAbsolute(words[1]) ? words[1] : Folder(file) + words[1];
                }
                continue;
            }
            if (!settingsSeen)
                return fail(number, "\"" + head + "\" before the settings line; expected \"settings FILE\" or "
                                    "\"settings none\" first");
            if (head == "set")
            {
                if (!scenario.timeline.empty())
                    return fail(number, "set after the timeline started; expected every set line before the first "
                                        "situation");
                if (words.size() != 3)
                    return fail(number, "expected \"set KEY VALUE\"");
                if (!scenario.withSettings)
                    return fail(number, "set with \"settings none\"; expected a settings file to change");
                scenario.sets.emplace_back(words[1], words[2]);
                continue;
            }
            if (!IsSituation(head))
                return fail(number, "unknown situation \"" + head + "\"; expected one of: " + SituationList());
            if (words.size() != 2)
                return fail(number, "expected \"" + head + " FRAMES\"");
            const std::string& count = words[1];
            char* end = nullptr;
            errno = 0;
            const long frames = std::strtol(count.c_str(), &end, 10);
            if (count.empty() || *end || errno || frames < 1 || frames > kMaxFrames || count[0] == '+')
                return fail(number, "bad number of frames \"" + count + "\"; expected a whole number from 1 to " +
                                        std::to_string(kMaxFrames));
            scenario.timeline.push_back({head, static_cast<int>(frames), number});
            if (scenario.Frames() > kMaxFrames)
                return fail(number, "more than " + std::to_string(kMaxFrames) + " frames in all");
        }
        if (!settingsSeen)
            return fail(0, "no settings line; expected \"settings FILE\" or \"settings none\"");
        if (scenario.timeline.empty())
            return fail(0, "no situation; expected at least one line \"SITUATION FRAMES\"");
        if (scenario.withSettings)
        {
            std::string settings;
            if (!readFile(scenario.settingsPath, settings))
                return fail(settingsLine, "settings file \"" + scenario.settingsPath + "\" not found; expected a "
                                          "readable settings file or \"settings none\"");
            std::string missing;
            if (!ApplySets(settings, scenario.sets, scenario.settingsText, missing))
            {
                int at = settingsLine;
                std::istringstream again(text);
                for (int n = 1; std::getline(again, line); ++n)
                {
                    const auto words = Words(line);
                    if (words.size() == 3 && words[0] == "set" && words[1] == missing)
                    {
                        at = n;
                        break;
                    }
                }
                return fail(at, "no key \"" + missing + "\" in " + scenario.settingsPath +
                                    "; expected a KEY of a KEY=VALUE line there");
            }
        }
        return true;
    }

    bool LoadScenario(const std::string& file, Scenario& scenario, std::string& error)
    {
        std::string text;
        if (!ReadWholeFile(file, text))
        {
            error = file + ": cannot read the scenario file";
            return false;
        }
        return ParseScenario(file, text, &ReadWholeFile, scenario, error);
    }
}
