// lorvane explain: what a key does, as the editor's tooltip says it, and the
// list of the keys by section.
#include "Commands.h"
#include "LorvaneTool.h"

#include "config/ConfigSystem.h"
#include "config/SettingDescriptions.h"
#include "config/SettingLookup.h"
#include "editor/PanelTable.h"
#include "editor/SettingHelp.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace LorvaneTool
{
    // Looks up a settings key by its exact name and prints its section, its place in the editor
    // and its wrapped help text, or lists the keys with their defaults when no key is given.
    // Explain reads the arguments itself, then calls List, prints the one key, or asks NearestKeys
    // for suggestions when the lookup fails. List and NearestKeys both walk the setting tables
    // through EachSetting, so they share one order. Nothing is kept between calls.
    const char* const kExplainHelp =
        "usage: lorvane explain [KEY]\n"
        "\n"
        "Says what a key of the settings file does, its default and its useful\n"
        "range: the same text as the editor's tooltip on the key's row. Without KEY,\n"
        "lists every key by section with its default. Keys are matched with case, as\n"
        "the plug-in reads them; for a key it does not know it names the nearest ones.\n"
        "\n"
        "exit status:\n"
        "  0  explained or listed\n"
        "  2  bad arguments, or no key of that name\n";

    namespace
    {
        // The width given to WrapWords for the help lines; the key list and the heading line are
        // not wrapped.
        constexpr std::size_t kWidth = 79;

        std::string Lower(std::string text)
        {
            // The lambda takes unsigned char because std::tolower is undefined for a negative
            // value other than EOF, which a plain char above 0x7F can be. It works byte by byte on
            // its own copy, so the caller's text is unchanged.
            std::transform(text.begin(), text.end(), text.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            return text;
        }

        // Edits (insert, delete, replace) from a to b.
        std::size_t EditDistance(const std::string& a, const std::string& b)
        {
            // One row stands in for the whole table: after round i, row[j] is the distance from
            // the first i characters of a to the first j of b. It starts as 0, 1, 2 and so on, the
            // inserts needed from an empty a.
            std::vector<std::size_t> row(b.size() + 1);
            for (std::size_t j = 0; j <= b.size(); ++j)
                row[j] = j;
            for (std::size_t i = 1; i <= a.size(); ++i)
            {
                // Keeps the previous round's value one column to the left, which the writes to row
                // would otherwise have lost.
                std::size_t diagonal = row[0];
                row[0] = i;
                for (std::size_t j = 1; j <= b.size(); ++j)
                {
                    const std::size_t above = row[j];
                    // The three choices are delete, insert, and replace or match. For a = "ab", b
                    // = "b" the row goes from {0, 1} to {1, 1} and then {2, 1}, so the distance is
                    // 1.
                    row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
                    diagonal = above;
                }
            }
            return row[b.size()];
        }

        // Module settings come before camera settings; the order of the list and of equally near
        // suggestions rests on this.
        template <typename F>
        void EachSetting(F f)
        {
            for (const SettingInfo& info : kModuleSettings)
                f(info);
            for (const SettingInfo& info : kCameraSettings)
                f(info);
        }

        // Up to three keys nearest to `name`, case aside, the nearest first
        // (ties in the table's order); none farther than a third of the name
        // (or two edits).
        std::vector<std::string> NearestKeys(const std::string& name)
        {
            const std::string wanted = Lower(name);
            // A 5-letter name gives 5 / 3 = 1 and so keeps the floor of 2; a 12-letter name allows
            // 4 edits.
            const std::size_t limit = std::max<std::size_t>(2, wanted.size() / 3);
            std::vector<std::pair<std::size_t, std::string>> near;
            EachSetting([&](const SettingInfo& info) {
                const std::size_t d = EditDistance(wanted, Lower(info.key));
                if (d <= limit)
                    near.emplace_back(d, info.key);
            });
            std::stable_sort(near.begin(), near.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            std::vector<std::string> keys;
            // The same letters in another case: that key alone.
            const bool caseOnly = !near.empty() && near[0].first == 0;
            // The list is sorted, so distances of 0 stand in front and the loop stops at the first
            // other one when caseOnly is set. Distances 1, 1, 2, 2 give three keys; 0, 1, 2 give
            // one.
            for (std::size_t i = 0; i < near.size() && i < 3 && (!caseOnly || near[i].first == 0); ++i)
                keys.push_back(near[i].second);
            return keys;
        }

        // Where the editor shows the key.
        std::string EditorPlace(const SettingInfo& info)
        {
            const Menu::Panel* panel = nullptr;
            // FindCell hands back the panel through its second argument. Without a cell or a panel
            // the result is empty, and the heading line simply ends after the key.
            const Menu::Cell* cell = Menu::FindCell(info.key, &panel);
            if (!cell || !panel)
                return {};
            std::string place = std::string("editor: ") + panel->title + " \"" + cell->label + "\"";
            if (panel->viewDisabled)
                place += ", a panel the View menu does not open";
            return " (" + place + ")";
        }

        void List(std::ostream& out)
        {
            Table table;
            const char* section = nullptr;
            EachSetting([&](const SettingInfo& info) {
                // A heading is written whenever the section differs from that of the setting
                // before, so settings of one section must stand together in the tables or its
                // heading appears again. The names are compared as text, not as pointers.
                if (!section || std::strcmp(section, info.section) != 0)
                {
                    section = info.section;
                    table.Line(std::string("[") + section + "]");
                }
                const SettingDescription* row = FindSettingDescription(info.key);
                table.Row({info.key, row ? row->shippedDefault : "(no default)"});
            });
            table.Print(out);
            out << "Run \"lorvane explain KEY\" for what a key does.\n";
        }
    }

    int Explain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
    {
        std::vector<std::string> keys;
        bool optionsEnded = false;
        for (const std::string& arg : args)
        {
            // Only the first "--" is swallowed; after it, even "--help" is taken as a key. A lone
            // "-" is a key as well. Arguments are handled in order, so an unknown option before
            // --help is an error, while one after it is never reached.
            if (!optionsEnded && arg == "--")
                optionsEnded = true;
            else if (!optionsEnded && (arg == "--help" || arg == "-h"))
            {
                out << kExplainHelp;
                return kExitOk;
            }
            else if (!optionsEnded && arg.size() > 1 && arg[0] == '-')
            {
                err << "lorvane: explain: unknown option " << Printable(arg) << " (see lorvane explain --help)\n";
                return kExitUsage;
            }
            else
                keys.push_back(arg);
        }
        if (keys.empty())
        {
            List(out);
            return kExitOk;
        }
        if (keys.size() > 1)
        {
            err << "lorvane: explain: expects one key, got " << keys.size() << " (see lorvane explain --help)\n";
            return kExitUsage;
        }
        const SettingInfo* info = FindSetting(keys[0]);
        if (!info)
        {
            const std::vector<std::string> near = NearestKeys(keys[0]);
            err << "lorvane: explain: no key " << Quoted(keys[0]);
            // Looking at near[0] is enough: a key that differs only in case has distance 0 and
            // sorts first.
            if (!near.empty() && Lower(near[0]) == Lower(keys[0]))
                err << " (keys are matched with case)";
            if (near.empty())
                err << "; run \"lorvane explain\" for the list of keys\n";
            else
            {
                err << "; did you mean ";
                // Joins the names as "A", "A or B" or "A, B or C".
                for (std::size_t i = 0; i < near.size(); ++i)
                    err << (i == 0 ? "" : i + 1 == near.size() ? " or " : ", ") << near[i];
                err << "?\n";
            }
            return kExitUsage;
        }
        out << "[" << info->section << "] " << info->key << EditorPlace(*info) << "\n";
        // Each help line is wrapped by itself, so the breaks between them are kept.
        for (const std::string& line : Menu::SettingHelpLines(*info))
            for (const std::string& wrapped : Menu::WrapWords(line, kWidth))
                out << wrapped << "\n";
        return kExitOk;
    }
}
