/*
 * Turns the text of a scenario file into a Scenario: a settings line first, then set-up lines,
 * then situations with their frame counts, mixed with input and window events. LoadScenario reads
 * the file and hands it to ParseScenario, which splits each line into words, checks it against
 * what earlier lines have set, and stops at the first error. Events carry no time of their own: an
 * event's frame comes from the lengths of the situations read before it, so the order of lines is
 * the order of play. After the last line the settings file is loaded, and ApplySets writes the
 * recorded key changes into its text in memory. The situation and key tables at the top decide
 * which names the lines may use.
 */
#include "Scenario.h"

#include "base/Escape.h"
#include "platform/WholeFile.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <system_error>

namespace StandIn
{
    const std::vector<SituationInfo>& Situations()
    {
        // The order matters: World::Begin counts an entry's place in this list to pick the frame's
        // colour from a palette of 12. "horse-draw" at index 12 therefore wraps round to the
        // colour of "stand" at index 0.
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

    // Exact and case-sensitive, unlike key names: "Walk" is not a situation.
    bool IsSituation(const std::string& name)
    {
        for (const auto& s : Situations())
            if (name == s.name)
                return true;
        return false;
    }

    // Each entry holds a name, a Windows virtual-key code and a DirectInput key code. Names are
    // kept in upper case because FindKey raises the word it is given before comparing.
    const std::vector<KeyInfo>& Keys()
    {
        // Left and right modifiers have entries of their own. The DirectInput codes of a left and
        // right pair may differ by 0x80 alone: LCTRL is 0x1D and RCTRL 0x9D, LALT 0x38 and RALT
        // 0xB8.
        static const std::vector<KeyInfo> keys = {
            {"ESCAPE", 0x1B, 0x01}, {"1", '1', 0x02}, {"2", '2', 0x03}, {"3", '3', 0x04}, {"4", '4', 0x05},
            {"5", '5', 0x06}, {"6", '6', 0x07}, {"7", '7', 0x08}, {"8", '8', 0x09}, {"9", '9', 0x0A},
            {"0", '0', 0x0B}, {"MINUS", 0xBD, 0x0C}, {"EQUALS", 0xBB, 0x0D}, {"BACK", 0x08, 0x0E},
            {"TAB", 0x09, 0x0F}, {"Q", 'Q', 0x10}, {"W", 'W', 0x11}, {"E", 'E', 0x12}, {"R", 'R', 0x13},
            {"T", 'T', 0x14}, {"Y", 'Y', 0x15}, {"U", 'U', 0x16}, {"I", 'I', 0x17}, {"O", 'O', 0x18},
            {"P", 'P', 0x19}, {"RETURN", 0x0D, 0x1C}, {"LCTRL", 0xA2, 0x1D}, {"A", 'A', 0x1E},
            {"S", 'S', 0x1F}, {"D", 'D', 0x20}, {"F", 'F', 0x21}, {"G", 'G', 0x22}, {"H", 'H', 0x23},
            {"J", 'J', 0x24}, {"K", 'K', 0x25}, {"L", 'L', 0x26}, {"GRAVE", 0xC0, 0x29}, {"LSHIFT", 0xA0, 0x2A},
            {"Z", 'Z', 0x2C}, {"X", 'X', 0x2D}, {"C", 'C', 0x2E}, {"V", 'V', 0x2F}, {"B", 'B', 0x30},
            {"N", 'N', 0x31}, {"M", 'M', 0x32}, {"RSHIFT", 0xA1, 0x36}, {"LALT", 0xA4, 0x38},
            {"SPACE", 0x20, 0x39}, {"CAPSLOCK", 0x14, 0x3A}, {"F1", 0x70, 0x3B}, {"F2", 0x71, 0x3C},
            {"F3", 0x72, 0x3D}, {"F4", 0x73, 0x3E}, {"F5", 0x74, 0x3F}, {"F6", 0x75, 0x40}, {"F7", 0x76, 0x41},
            {"F8", 0x77, 0x42}, {"F9", 0x78, 0x43}, {"F10", 0x79, 0x44}, {"F11", 0x7A, 0x57},
            {"F12", 0x7B, 0x58}, {"RCTRL", 0xA3, 0x9D}, {"RALT", 0xA5, 0xB8}, {"HOME", 0x24, 0xC7},
            {"UP", 0x26, 0xC8}, {"PAGEUP", 0x21, 0xC9}, {"LEFT", 0x25, 0xCB}, {"RIGHT", 0x27, 0xCD},
            {"END", 0x23, 0xCF}, {"DOWN", 0x28, 0xD0}, {"PAGEDOWN", 0x22, 0xD1}, {"INSERT", 0x2D, 0xD2},
            {"DELETE", 0x2E, 0xD3},
        };
        return keys;
    }

    // Tries the table first, in any letter case, and then reads the word as a virtual-key number.
    // When it returns false, `key` is left as it was.
    bool FindKey(const std::string& name, KeyInfo& key)
    {
        std::string upper = name;
        // The cast to unsigned char is needed because toupper is undefined for negative values,
        // which a plain char above 0x7F can be.
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        for (const KeyInfo& k : Keys())
            if (upper == k.name)
            {
                key = k;
                return true;
            }
        // One character is a key name and no number: "5" is the digit key found in the table, not
        // virtual key 5.
        if (name.size() > 1)
        {
            char* end = nullptr;
            // Base 0 takes the number's own prefix: "0x41" and "65" both give the A key's code,
            // while a leading 0 means octal.
            const unsigned long vk = std::strtoul(name.c_str(), &end, 0);
            // The whole word must be used up and the code must lie in 1 to 0xFE. The sign is
            // tested by hand because strtoul accepts a minus and wraps: with a 32-bit long,
            // "-4294967231" would come out as 65.
            if (end == name.c_str() + name.size() && vk > 0 && vk < 0xFF && name[0] != '-' && name[0] != '+')
            {
                // A key given by number has no name and a DirectInput code of 0, even when the
                // table lists the same virtual key.
                key = {"", static_cast<unsigned>(vk), 0};
                return true;
            }
        }
        return false;
    }

    // Goes from a DirectInput code back to a name. A code the table lacks is shown as a number, so
    // 0 becomes "0x00".
    std::string KeyName(unsigned dik)
    {
        for (const KeyInfo& k : Keys())
            if (k.dik == dik)
                return k.name;
        char text[8];
        // The mask keeps the number at two digits, so four characters and the ending zero fit the
        // buffer.
        std::snprintf(text, sizeof text, "0x%02X", dik & 0xFF);
        return text;
    }

    // Added up afresh on each call. While parsing, this is the number of frames read so far, which
    // is also the index of the next frame to play.
    int Scenario::Frames() const
    {
        int total = 0;
        for (const auto& s : timeline)
            total += s.frames;
        return total;
    }

    namespace
    {
        // Splits at white space, with no quoting, so no word can hold a space. A zero byte is not
        // white space and stays inside its word, hence the zero-byte checks further on.
        std::vector<std::string> Words(const std::string& line)
        {
            std::vector<std::string> words;
            // A '#' starts a comment wherever it stands, even inside a word: "walk 50#slow" reads
            // as "walk 50". With no '#', find gives npos and substr takes the whole line.
            std::istringstream in(line.substr(0, line.find('#')));
            std::string w;
            while (in >> w)
                words.push_back(w);
            return words;
        }

        // Keeps the trailing slash so that a name can be appended directly: "a/b.txt" gives "a/".
        // A bare file name gives an empty string, which leaves the appended name relative to the
        // working directory.
        std::string Folder(const std::string& path)
        {
            const auto slash = path.find_last_of("\\/");
            return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
        }

        // A leading slash of either kind counts, and so does a colon in second place, as in
        // "C:\x".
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

        // A whole number in [lo, hi]; false for anything else.
        bool WholeNumber(const std::string& text, long lo, long hi, long& value)
        {
            char* end = nullptr;
            // strtol reports an out-of-range number through errno alone and never clears it, so a
            // value left by an earlier call would fail a good number.
            errno = 0;
            value = std::strtol(text.c_str(), &end, 10);
            // Comparing `end` with the full length refuses "12x", and also a word with a zero byte
            // inside, where strtol stops early. A minus passes this far and is left to the range,
            // since mouse moves may be negative.
            return !text.empty() && end == text.c_str() + text.size() && !errno && text[0] != '+' && value >= lo &&
                   value <= hi;
        }

        // Scenario files are small; this only bounds what a wrong path costs.
        constexpr std::size_t kMaxScenarioFileSize = 0x40000000;

        // A plain file only: a folder opens for reading on some systems and
        // reads as nothing, which would pass for an empty file.
        bool ReadWholeFile(const std::string& path, std::string& text)
        {
            // With an error code, a missing or unreachable path gives false here instead of
            // throwing.
            std::error_code ec;
            if (!std::filesystem::is_regular_file(path, ec))
                return false;
            return Platform::ReadWholeFile(path, text, kMaxScenarioFileSize).Ok();
        }

        // An error text as it is shown: control bytes (a zero byte of a
        // situation's name among them) as \xNN, so that nothing of it is cut
        // or acted on by a terminal.
        std::string Shown(const std::string& text) { return EscapeControlBytes(text); }

        constexpr const char* kByteOrderMark = "\xEF\xBB\xBF";

        // A file name is handed on as a C string, so a zero byte in it would
        // open the name up to that byte: such a name is refused.
        bool HasZeroByte(const std::string& word) { return word.find('\0') != std::string::npos; }
        std::string ZeroByteError(const std::string& word)
        {
            return "a zero byte in the file name \"" + word + "\"; expected a file name without one";
        }
    }

    // Replaces values in KEY=VALUE text, one set after another on the same copy, so a key set
    // twice ends with the later value. Section lines are not looked at: the first line with the
    // key is the one changed. On false, `missing` names the key and `out` may already hold earlier
    // changes.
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
                // The search for '=' may run on into a later line, or give npos. Both are at or
                // past `end`, so a line without its own '=' is skipped.
                if (eq < end)
                {
                    std::size_t keyEnd = eq;
                    while (keyEnd > k && (out[keyEnd - 1] == ' ' || out[keyEnd - 1] == '\t'))
                        --keyEnd;
                    // The whole key must match, in the same letter case: setting "FOV" does not
                    // touch a line "FOVMax=90". A line starting with ';' has that sign as part of
                    // its key, so it is passed over as well.
                    if (out.compare(k, keyEnd - k, key) == 0 && keyEnd - k == key.size())
                    {
                        // A Windows line ending is kept out of the value, or the replacement would
                        // swallow the carriage return and leave mixed line endings.
                        std::size_t valueEnd = end;
                        if (valueEnd > eq && out[valueEnd - 1] == '\r')
                            --valueEnd;
                        // Everything after the '=' goes, blanks included: "Key = 1" set to 5
                        // becomes "Key =5". The new value may differ in length, which makes `end`
                        // stale, so the loop is left straight after.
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

    // Reaches the disk through `readFile` alone, and only after every line has passed. On false,
    // `error` holds the message and `scenario` is partly filled, not to be played.
    bool ParseScenario(const std::string& file, const std::string& text, ReadFileFn readFile, Scenario& scenario,
                       std::string& error)
    {
        // Starts from an empty scenario, so nothing of an earlier parse into the same object stays
        // behind.
        scenario = Scenario{};
        scenario.file = file;
        bool settingsSeen = false;
        int settingsLine = 0;
        // A byte-order mark (an editor's UTF-8) is no part of the first line.
        const std::string body = text.compare(0, 3, kByteOrderMark) == 0 ? text.substr(3) : text;
        std::istringstream in(body);
        std::string line;
        int number = 0;
        // Returns false so that a caller can report and leave in one statement. A line number of 0
        // means the error belongs to the whole file: "a.txt:12: ..." against "a.txt: ...".
        auto fail = [&](int at, const std::string& what) {
            error = Shown(file + (at > 0 ? ":" + std::to_string(at) : std::string()) + ": " + what);
            return false;
        };
        while (std::getline(in, line))
        {
            // Counted before blank and comment lines are skipped, so the number matches what an
            // editor shows.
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
                if (HasZeroByte(words[1]))
                    return fail(number, ZeroByteError(words[1]));
                settingsSeen = true;
                settingsLine = number;
                if (words[1] != "none")
                {
                    scenario.withSettings = true;
                    // A relative settings path starts from the scenario file's folder, not the
                    // working directory: "settings b.ini" in "runs/a.txt" means "runs/b.ini".
                    scenario.settingsPath = IsAbsolute(words[1]) ? words[1] : Folder(file) + words[1];
                }
                continue;
            }
            // From here on `withSettings` is settled, which the set and font lines depend on.
            if (!settingsSeen)
                return fail(number, "\"" + head + "\" before the settings line; expected \"settings FILE\" or "
                                    "\"settings none\" first");
            if (head == "set")
            {
                // Events are tested too, because an input line may stand before the first
                // situation; once one does, set-up is over. The other set-up lines below keep the
                // same rule.
                if (!scenario.timeline.empty() || !scenario.events.empty())
                    return fail(number, "set after the timeline started; expected every set line before the first "
                                        "situation");
                if (words.size() != 3)
                    return fail(number, "expected \"set KEY VALUE\"");
                if (!scenario.withSettings)
                    return fail(number, "set with \"settings none\"; expected a settings file to change");
                // Only recorded here. Whether the key exists is known once the settings file is
                // read, after the last line.
                scenario.sets.emplace_back(words[1], words[2]);
                continue;
            }
            if (head == "window-size" || head == "window-delay")
            {
                if (!scenario.timeline.empty() || !scenario.events.empty())
                    return fail(number, head + " after the timeline started; expected it before the first situation");
                if (head == "window-size")
                {
                    long w = 0, h = 0;
                    // Either both sides are 0 or neither is; a single 0 is refused.
                    if (words.size() != 3 || !WholeNumber(words[1], 0, kMaxWindowSide, w) ||
                        !WholeNumber(words[2], 0, kMaxWindowSide, h) || (w == 0) != (h == 0))
                        return fail(number, "expected \"window-size WIDTH HEIGHT\", each a whole number from 1 to " +
                                                std::to_string(kMaxWindowSide) + ", or \"window-size 0 0\"");
                    scenario.windowWidth = static_cast<int>(w);
                    scenario.windowHeight = static_cast<int>(h);
                }
                else
                {
                    char* end = nullptr;
                    const double seconds = words.size() == 2 ? std::strtod(words[1].c_str(), &end) : -1;
                    // The word count comes first because `end` stays null unless there is a word
                    // to convert. The range is written as a negated "inside" test so that "nan",
                    // which strtod accepts, is refused: a plain "below 0 or above 600" would let
                    // it through.
                    if (words.size() != 2 || end != words[1].c_str() + words[1].size() ||
                        !(seconds >= 0 && seconds <= 600))
                        return fail(number, "expected \"window-delay SECONDS\", from 0 to 600");
                    scenario.windowDelay = seconds;
                }
                continue;
            }
            if (head == "frame-rate")
            {
                if (!scenario.timeline.empty() || !scenario.events.empty())
                    return fail(number, "frame-rate after the timeline started; expected it before the first situation");
                char* end = nullptr;
                const double rate = words.size() == 2 ? std::strtod(words[1].c_str(), &end) : -1;
                if (words.size() != 2 || *end || !(rate >= 1 && rate <= 1000))
                    return fail(number, "expected \"frame-rate FRAMES\", frames a second from 1 to 1000");
                scenario.frameRate = rate;
                continue;
            }
            if (head == "look")
            {
                if (!scenario.timeline.empty() || !scenario.events.empty())
                    return fail(number, "look after the timeline started; expected it before the first situation");
                char* end = nullptr;
                const double degrees = words.size() == 2 ? std::strtod(words[1].c_str(), &end) : 1000;
                // Positive is down, as World::Begin expects. The limits stop one degree short of
                // straight up and straight down.
                if (words.size() != 2 || *end || !(degrees >= -89 && degrees <= 89))
                    return fail(number, "expected \"look DEGREES\", down from -89 (up) to 89");
                scenario.lookDegrees = degrees;
                continue;
            }
            if (head == "pictures")
            {
                if (!scenario.timeline.empty() || !scenario.events.empty())
                    return fail(number, "pictures after the timeline started; expected it before the first situation");
                if (words.size() != 2)
                    return fail(number, "expected \"pictures SHEET\" (the contact sheet's PNG file, no spaces in its name)");
                if (HasZeroByte(words[1]))
                    return fail(number, ZeroByteError(words[1]));
                // Kept as written, without the scenario's folder in front, unlike the settings and
                // font files.
                scenario.picturesSheet = words[1];
                continue;
            }
            if (head == "font")
            {
                if (!scenario.timeline.empty() || !scenario.events.empty())
                    return fail(number, "font after the timeline started; expected it before the first situation");
                if (words.size() != 2)
                    return fail(number, "expected \"font FILE\" (a font file, no spaces in its name)");
                if (!scenario.withSettings)
                    return fail(number, "font with \"settings none\"; expected a settings folder to put it in");
                if (HasZeroByte(words[1]))
                    return fail(number, ZeroByteError(words[1]));
                scenario.fonts.push_back(IsAbsolute(words[1]) ? words[1] : Folder(file) + words[1]);
                continue;
            }
            if (head == "focus-other" || head == "focus-game" || head == "remake-swap-chain" || head == "wait")
            {
                Event e;
                // The event belongs to the first frame of the situation that follows: after "stand
                // 100" and "walk 50" it gets frame 150. Before any situation it gets frame 0.
                e.frame = scenario.Frames();
                e.line = number;
                if (head == "wait")
                {
                    char* end = nullptr;
                    const double seconds = words.size() == 2 ? std::strtod(words[1].c_str(), &end) : -1;
                    if (words.size() != 2 || *end || !(seconds >= 0 && seconds <= kMaxWait))
                        return fail(number, "expected \"wait SECONDS\", from 0 to 60");
                    e.kind = Event::Kind::Wait;
                    e.seconds = seconds;
                }
                else
                {
                    if (words.size() != 1)
                        return fail(number, "expected \"" + head + "\" alone on its line");
                    e.kind = head == "focus-other"         ? Event::Kind::FocusOther
                             : head == "remake-swap-chain" ? Event::Kind::RemakeSwapChain
                                                           : Event::Kind::FocusGame;
                }
                // Events are appended in file order, so those sharing a frame keep the order of
                // their lines.
                scenario.events.push_back(e);
                continue;
            }
            if (head == "key" || head == "mouse" || head == "resize" || head == "resize-from-window" ||
                head == "screenshot")
            {
                Event e;
                e.frame = scenario.Frames();
                e.line = number;
                const std::string what = words.size() > 1 ? words[1] : std::string();
                if (head == "key")
                {
                    const char* usage = "expected \"key down|up|press KEY\", KEY a key name (A, W, LSHIFT, F1, "
                                        "SPACE, ...) or a virtual-key number (0x41)";
                    if (words.size() != 3 || (what != "down" && what != "up" && what != "press"))
                        return fail(number, usage);
                    if (!FindKey(words[2], e.key))
                        return fail(number, "unknown key \"" + words[2] + "\"; " + usage);
                    e.kind = what == "up" ? Event::Kind::KeyUp : Event::Kind::KeyDown;
                    // "press" is stored as two events, down and then up, on the same frame. To
                    // hold a key for longer, a scenario needs separate down and up lines with a
                    // situation between them.
                    scenario.events.push_back(e);
                    if (what == "press")
                    {
                        e.kind = Event::Kind::KeyUp;
                        scenario.events.push_back(e);
                    }
                    continue;
                }
                if (head == "mouse")
                {
                    const char* usage = "expected \"mouse move DX DY\", \"mouse down|up|click left|right|middle\", "
                                        "\"mouse wheel CLICKS\" or \"mouse to X Y\"";
                    long a = 0, b = 0;
                    if (what == "to")
                    {
                        // The point is checked against the largest window allowed, not against the
                        // size the window will have at that frame.
                        if (words.size() != 4 || !WholeNumber(words[2], 0, kMaxWindowSide - 1, a) ||
                            !WholeNumber(words[3], 0, kMaxWindowSide - 1, b))
                            return fail(number, "expected \"mouse to X Y\", a point of the client area (each a whole "
                                                "number from 0)");
                        e.kind = Event::Kind::MouseTo;
                        e.x = static_cast<int>(a);
                        e.y = static_cast<int>(b);
                        scenario.events.push_back(e);
                        continue;
                    }
                    // A move or wheel line with bad numbers is not reported here. It falls through
                    // to the button check, which matches neither word and answers with the full
                    // usage text.
                    if (what == "move" && words.size() == 4 && WholeNumber(words[2], -10000, 10000, a) &&
                        WholeNumber(words[3], -10000, 10000, b))
                    {
                        e.kind = Event::Kind::MouseMove;
                        e.x = static_cast<int>(a);
                        e.y = static_cast<int>(b);
                        scenario.events.push_back(e);
                        continue;
                    }
                    if (what == "wheel" && words.size() == 3 && WholeNumber(words[2], -100, 100, a))
                    {
                        e.kind = Event::Kind::MouseWheel;
                        e.x = static_cast<int>(a);
                        scenario.events.push_back(e);
                        continue;
                    }
                    const std::string button = words.size() == 3 ? words[2] : std::string();
                    // The button's index travels in `x`: 0 left, 1 right, 2 middle.
                    const int index = button == "left" ? 0 : button == "right" ? 1 : button == "middle" ? 2 : -1;
                    if ((what != "down" && what != "up" && what != "click") || index < 0)
                        return fail(number, usage);
                    e.x = index;
                    e.kind = what == "up" ? Event::Kind::MouseUp : Event::Kind::MouseDown;
                    scenario.events.push_back(e);
                    if (what == "click")
                    {
                        // As with a key press, a click is a down and an up on one frame.
                        e.kind = Event::Kind::MouseUp;
                        scenario.events.push_back(e);
                    }
                    continue;
                }
                if (head == "resize-from-window")
                {
                    long w = 0, h = 0;
                    if (words.size() != 3 || !WholeNumber(words[1], 1, kMaxWindowSide, w) ||
                        !WholeNumber(words[2], 1, kMaxWindowSide, h))
                        return fail(number, "expected \"resize-from-window WIDTH HEIGHT\", each a whole number "
                                            "from 1 to " + std::to_string(kMaxWindowSide));
                    e.kind = Event::Kind::WindowResize;
                    e.x = static_cast<int>(w);
                    e.y = static_cast<int>(h);
                    scenario.events.push_back(e);
                    continue;
                }
                if (head == "resize")
                {
                    long w = 0, h = 0;
                    // Unlike resize-from-window, this takes "0 0", which stands for a minimised
                    // window.
                    if (words.size() != 3 || !WholeNumber(words[1], 0, kMaxWindowSide, w) ||
                        !WholeNumber(words[2], 0, kMaxWindowSide, h) || (w == 0) != (h == 0))
                        return fail(number, "expected \"resize WIDTH HEIGHT\", each a whole number from 1 to " +
                                                std::to_string(kMaxWindowSide) + ", or \"resize 0 0\" (minimised)");
                    e.kind = Event::Kind::Resize;
                    e.x = static_cast<int>(w);
                    e.y = static_cast<int>(h);
                    scenario.events.push_back(e);
                    continue;
                }
                if (words.size() != 2)
                    return fail(number, "expected \"screenshot FILE\" (a PNG file, no spaces in its name)");
                if (scenario.timeline.empty())
                    return fail(number, "screenshot before the first situation; expected it after a situation line "
                                        "(it saves the frame presented last)");
                if (HasZeroByte(what))
                    return fail(number, ZeroByteError(what));
                e.kind = Event::Kind::Screenshot;
                // A screenshot looks back where the other events look forward: after "stand 100"
                // it takes frame 99, the last one of that situation. The test for an empty
                // timeline above keeps this from becoming -1.
                e.frame = scenario.Frames() - 1;
                e.file = what;
                scenario.events.push_back(e);
                continue;
            }
            // Situations are tried last, so a situation named like one of the commands above could
            // not be reached.
            if (!IsSituation(head))
                return fail(number, "unknown situation \"" + head + "\"; expected one of: " + SituationList() +
                                        "; or an input or window line: key, mouse, resize, resize-from-window, screenshot, "
                                        "focus-other, focus-game, remake-swap-chain, wait");
            if (words.size() != 2)
                return fail(number, "expected \"" + head + " FRAMES\"");
            const std::string& count = words[1];
            char* end = nullptr;
            errno = 0;
            const long frames = std::strtol(count.c_str(), &end, 10);
            // The whole word: a zero byte inside it ends no number.
            if (count.empty() || end != count.c_str() + count.size() || errno || frames < 1 || frames > kMaxFrames ||
                count[0] == '+')
                return fail(number, "bad number of frames \"" + count + "\"; expected a whole number from 1 to " +
                                        std::to_string(kMaxFrames));
            // The total is checked after each addition, and each count is within kMaxFrames by
            // itself, so the running sum stays at or below twice that limit.
            scenario.timeline.push_back({head, static_cast<int>(frames), number});
            if (scenario.Frames() > kMaxFrames)
                return fail(number, "more than " + std::to_string(kMaxFrames) + " frames in all");
        }
        if (!settingsSeen)
            return fail(0, "no settings line; expected \"settings FILE\" or \"settings none\"");
        if (scenario.timeline.empty())
            return fail(0, "no situation; expected at least one line \"SITUATION FRAMES\"");
        // An event placed at the total number of frames has no frame to happen on: with 150 frames
        // in all, the last index is 149. This can be judged only now, when the whole timeline is
        // known.
        for (const Event& e : scenario.events)
            if (e.kind != Event::Kind::Screenshot && e.frame >= scenario.Frames())
                return fail(e.line, "nothing plays after this line; expected a situation line after it");
        if (scenario.withSettings)
        {
            std::string settings;
            // An unreadable settings file is blamed on the settings line, which is why its number
            // was kept.
            if (!readFile(scenario.settingsPath, settings))
                return fail(settingsLine, "settings file \"" + scenario.settingsPath + "\" not found or not a file; "
                                          "expected a readable settings file or \"settings none\"");
            std::string missing;
            if (!ApplySets(settings, scenario.sets, scenario.settingsText, missing))
            {
                int at = settingsLine;
                // The recorded sets carry no line numbers, so the text is read a second time to
                // find the line to blame. It must be `body`, counted from 1 as in the first pass,
                // for the numbers to agree. The settings line is the fallback.
                std::istringstream again(body);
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

    // On failure `error` is ready to be shown, with control bytes already escaped.
    bool LoadScenario(const std::string& file, Scenario& scenario, std::string& error)
    {
        std::string text;
        if (!ReadWholeFile(file, text))
        {
            error = Shown(file) + ": cannot read the scenario file (missing, or not a file)";
            return false;
        }
        // The settings file goes through the same reader as the scenario, so the size limit and
        // the refusal of folders hold for both.
        return ParseScenario(file, text, &ReadWholeFile, scenario, error);
    }
}
