// lorvane shipped-ini: the settings file as it ships, from the tables.
#include "Commands.h"
#include "LorvaneTool.h"
#include "ShippedIni.h"

#include "config/ConfigSystem.h"
#include "config/SettingDescriptions.h"
#include "config/SettingLookup.h"
#include "editor/SettingHelp.h"
#include "platform/Platform.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace LorvaneTool
{
    const char* const kShippedIniHelp =
        "usage: lorvane shipped-ini [NEW_FILE]\n"
        "\n"
        "Writes the settings file as it ships with the plug-in: every key at its\n"
        "default, each with its explanation, default and useful range in the comment\n"
        "above it. Without NEW_FILE it goes to standard output. NEW_FILE must not\n"
        "exist yet: a settings file of yours is never written over. To get a single\n"
        "default back, use the editor's right-click > Reset to Default instead, or\n"
        "look the default up with \"lorvane explain KEY\".\n"
        "\n"
        "exit status:\n"
        "  0  written\n"
        "  1  NEW_FILE exists, or it could not be written (nothing is left of it)\n"
        "  2  bad arguments\n";

    namespace
    {
        // A comment line holds at most this many characters after "; " (78 in all).
        constexpr std::size_t kCommentWidth = 76;

        // The file's head, one paragraph an entry, each word-wrapped.
        const char* const kHead[] = {
            "Lorvane AE settings. Flags are 1 (on) or 0 (off); angles are in degrees.",
            "The plug-in reads this file when the game starts. While the game runs, it reads every section but "
            "MODULE DATA again when the file changes on disk (a file with a key missing or not a number then "
            "changes nothing); MODULE DATA takes effect at the next start. The in-game editor (Left Shift + "
            "Insert) changes the settings in the game, and its Ctrl+S writes every section but MODULE DATA back "
            "into this file (comments and layout kept, floats with six decimals).",
            "The comment above each key says what it does, its default and its useful range; the editor shows the "
            "same when you hold the mouse over a row, and \"lorvane explain KEY\" prints it.",
            "A number that is missing here, or is not a number, takes its default when the game starts (the log "
            "says so); a missing text is read as empty, so keep the MODULE DATA texts.",
            "\"Useful range\" is the range of a value's slider in the editor, which keeps what you set there within "
            "it (for MODULE DATA, the range the plug-in holds the value to). Values in this file are used as "
            "written, nothing clamps them: \"lorvane check-ini LorvaneAE.ini\" warns of a value outside its "
            "useful range.",
            "A value is read up to the end of its line, so keep comments on lines of their own (a note after a "
            "text becomes part of the text).",
            "To get defaults back: right-click a row in the editor and choose Reset to Default, or press a "
            "panel's Defaults button, then save; \"lorvane shipped-ini NEW.ini\" writes this file anew.",
        };

        // Each paragraph is wrapped on its own, so every one starts on a new comment line.
        void Comment(std::string& text, const std::string& paragraph)
        {
            for (const std::string& line : Menu::WrapWords(paragraph, kCommentWidth))
                text += "; " + line + "\n";
        }

        // A template, so that the module and the camera table can both be passed as they are. A
        // header is written whenever the section differs from that of the row before, so the rows
        // of a section must stand together in the table; a section split in two would get its
        // header twice.
        template <typename Settings>
        void Sections(std::string& text, const Settings& settings)
        {
            const char* section = nullptr;
            for (const SettingInfo& info : settings)
            {
                // strcmp compares the names themselves, since equal section names need not share
                // one address. The null test makes the first row of each table open a section.
                if (!section || std::strcmp(section, info.section) != 0)
                {
                    section = info.section;
                    text += std::string("\n[") + section + "]\n";
                }
                for (const std::string& line : KeyCommentLines(info.key))
                    text += line + "\n";
                // A key without a description row still gets its line, with nothing after the
                // equals sign.
                const SettingDescription* row = FindSettingDescription(info.key);
                text += std::string(info.key) + "=" + (row ? row->shippedDefault : "") + "\n";
            }
        }
    }

    // Looks the key up by name and wraps each help paragraph separately. An unknown key gives an
    // empty list, which puts no comment above it.
    std::vector<std::string> KeyCommentLines(const char* key)
    {
        std::vector<std::string> lines;
        const SettingInfo* info = FindSetting(key);
        if (!info)
            return lines;
        for (const std::string& paragraph : Menu::SettingHelpLines(*info))
            for (const std::string& line : Menu::WrapWords(paragraph, kCommentWidth))
                lines.push_back("; " + line);
        return lines;
    }

    // Builds the whole text in memory from the tables, without touching the disk: the head, then
    // the module sections, then the camera sections. A key added to either table appears in the
    // result with no change here.
    std::string ShippedIniText()
    {
        std::string text;
        for (const char* paragraph : kHead)
            Comment(text, paragraph);
        Sections(text, kModuleSettings);
        Sections(text, kCameraSettings);
        return text;
    }

    // Without a path the text goes to `out`. With one, the file is made only if nothing has that
    // name, and a failed write removes what was begun.
    int ShippedIni(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
    {
        ParsedArgs parsed;
        // The number of positional arguments asked for follows the command line, which is how
        // NEW_FILE can be left out: none for an empty list, otherwise one.
        if (!ParseArgs("shipped-ini", args, {}, args.empty() ? 0 : 1, parsed, err))
            return kExitUsage;
        if (parsed.help)
        {
            out << kShippedIniHelp;
            return kExitOk;
        }
        const std::string text = ShippedIniText();
        if (parsed.positional.empty())
        {
            out << text;
            return kExitOk;
        }
        const std::string& path = parsed.positional[0];
        // Has to come before fopen, whose "wb" mode would empty an existing file.
        if (Platform::PathExists(path))
        {
            FileError(err, path, "exists; it was left as it is (give the name of a new file)");
            return kExitProblems;
        }
        // Binary mode keeps the line ends as they are in the text, where Windows would otherwise
        // turn each LF into CR LF.
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (!file)
        {
            FileError(err, path, std::string("could not be made: ") + std::strerror(errno));
            return kExitProblems;
        }
        const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
        // Taken right after the write, because fclose and the removal below may change errno.
        const int saved = errno;
        // fclose stands first in the condition so that the file is closed even after a short
        // write. Its own result counts too: buffered bytes may reach the disk only then, and a
        // full disk can show up here although fwrite took every byte.
        if (std::fclose(file) != 0 || !written)
        {
            // Done after closing, so that no half-written settings file stays behind; Windows also
            // refuses to delete a file that is still open in this way.
            Platform::RemoveFile(path);
            FileError(err, path, std::string("could not be written: ") + std::strerror(saved));
            return kExitProblems;
        }
        out << path << ": written with every key at its default\n";
        return kExitOk;
    }
}
