// upgrade-ini: the keys and sections of a newer shipped settings file added to
// the user's file through the INI module's layout-keeping merge and its safe
// save.
//
// The merge keeps the user's lines only when it understands all of them: it
// drops unrecognised lines and keys above the first section, rewrites every
// line of a repeated key to the one value it reads, and drops carriage
// returns and zero bytes inside lines. Since the upgrade promises that every
// line stays, a file with any of these is refused with the lines named, and
// the merge's result is checked against the user's lines before anything is
// written.
//
// A run holds the lock beside the file that every save of it takes turns
// with (another run, the plug-in's own save) from before it reads the file
// until it has written it, so what it reports is what it did.
#include "Commands.h"
#include "LorvaneTool.h"

#include "config/FileSave.h"
#include "config/Ini.h"

#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace LorvaneTool
{
    const char* const kUpgradeIniHelp =
        "usage: lorvane upgrade-ini [--dry-run] USER_FILE SHIPPED_FILE\n"
        "\n"
        "Adds to the settings file USER_FILE every key and every section that\n"
        "SHIPPED_FILE (the LorvaneAE.ini of a newer release) has and USER_FILE lacks,\n"
        "with the shipped value and the comment lines that stand right above it in\n"
        "SHIPPED_FILE, and prints what it added. It writes through the same\n"
        "layout-keeping merge as the plug-in's save: every line of USER_FILE keeps its\n"
        "text, comments and values included; new keys go after the last key of\n"
        "their section, new sections at the end of the file. Keys that only\n"
        "USER_FILE has are kept. Every line is written ending in CR LF, as the\n"
        "plug-in's save writes them. It saves the way the plug-in does: through a\n"
        "symbolic link to the file it leads to, keeping the file's permissions and\n"
        "its hard links, refusing a read-only file, and leaving USER_FILE as it was\n"
        "when anything fails. While it runs it holds USER_FILE.lock, so two runs (or\n"
        "a run and the plug-in's save) take turns. A USER_FILE.bak that a save cut\n"
        "off left behind is put back first.\n"
        "\n"
        "Some lines would not survive that merge: lines that are not a key, a section\n"
        "header or a \";\" comment (such as \"# note\"), keys above the first section\n"
        "header, a key repeated in its section with another value, and carriage\n"
        "returns or zero bytes inside a line. When USER_FILE has any of them,\n"
        "upgrade-ini writes nothing, lists them with their line numbers and exits\n"
        "with status 1: make them \";\" comments, correct or remove them, and run it\n"
        "again.\n"
        "\n"
        "options:\n"
        "  --dry-run   print the file as it would be written, and write nothing\n"
        "\n"
        "exit status:\n"
        "  0  keys were added, or there was nothing to add (the file is then untouched)\n"
        "  1  refused because of the lines listed, or the file could not be written\n"
        "  2  bad arguments, or a file that is missing, a folder, empty or unreadable\n";

    namespace
    {
        // How long a run waits for another run (or the plug-in's save) to
        // finish with the file.
        constexpr int kLockWaitMs = 30000;

        // One key, or one whole section, that the user's file lacks.
        struct Addition
        {
            std::string section;
            std::string key;  // empty for the header of a new section
            std::string value;
            bool newSection = false;
        };

        struct Loss
        {
            std::size_t line = 0;
            std::string reason;
        };

        std::string Join(const std::vector<std::string>& lines)
        {
            std::string text;
            for (std::size_t i = 0; i < lines.size(); ++i)
                text += (i ? "\r\n" : "") + lines[i];
            return text;
        }

        // The user's lines that the merge would drop or change.
        std::vector<Loss> FindLosses(const std::string& bytes, const std::vector<std::string>& lines,
                                     const IniDocument& user)
        {
            std::vector<Loss> losses;

            // Carriage returns other than the one before a line feed, and zero bytes.
            std::size_t number = 1;
            std::size_t start = 0;
            while (start <= bytes.size())
            {
                std::size_t end = bytes.find('\n', start);
                if (end == std::string::npos)
                    end = bytes.size();
                std::string raw = bytes.substr(start, end - start);
                if (!raw.empty() && raw.back() == '\r' && end < bytes.size())
                    raw.pop_back();
                if (raw.find('\r') != std::string::npos || raw.find('\0') != std::string::npos)
                    losses.push_back({number, "holds a carriage return or a zero byte inside the line, which the "
                                              "merge drops"});
                start = end + 1;
                ++number;
            }

            struct Seen
            {
                std::size_t line;
                std::string value;
            };
            std::map<std::pair<std::string, std::string>, std::vector<Seen>> keys;
            bool inSection = false;
            std::string current;
            for (std::size_t i = 0; i < lines.size(); ++i)
            {
                const IniParsedLine parsed = ParseIniLine(lines[i]);
                switch (parsed.kind)
                {
                case IniLineKind::SectionHeader:
                    inSection = true;
                    current = parsed.first;
                    break;
                case IniLineKind::KeyValue:
                    if (inSection)
                        keys[{current, parsed.first}].push_back({i + 1, parsed.second});
                    else
                        losses.push_back({i + 1, "a key above the first section header, which the merge drops: " +
                                                     Quoted(lines[i])});
                    break;
                case IniLineKind::Unrecognised:
                    losses.push_back({i + 1, "not a key, a section header or a ; comment, which the merge drops: " +
                                                 Quoted(lines[i])});
                    break;
                case IniLineKind::Blank:
                case IniLineKind::Comment:
                    break;
                }
            }
            for (const auto& [name, seen] : keys)
            {
                if (seen.size() < 2)
                    continue;
                const IniSection* section = user.find(name.first);
                const std::string read = section ? section->get(name.second) : std::string();
                for (std::size_t i = 0; i + 1 < seen.size(); ++i)
                {
                    if (seen[i].value == read)
                        continue;
                    losses.push_back({seen[i].line, "repeats " + name.second + " of line " +
                                                        std::to_string(seen.back().line) +
                                                        " with another value; the merge would rewrite it to " +
                                                        Quoted(read)});
                }
            }
            std::stable_sort(losses.begin(), losses.end(),
                             [](const Loss& a, const Loss& b) { return a.line < b.line; });
            return losses;
        }

        // The comment lines that stand right above each key and each section
        // header of the shipped file (no blank line between), by section and
        // key; a header's under an empty key.
        using Comments = std::map<std::pair<std::string, std::string>, std::vector<std::string>>;
        Comments CommentsAbove(const std::vector<std::string>& lines)
        {
            Comments comments;
            std::vector<std::string> run;
            std::string current;
            for (const std::string& line : lines)
            {
                const IniParsedLine parsed = ParseIniLine(line);
                if (parsed.kind == IniLineKind::Comment)
                {
                    run.push_back(line);
                    continue;
                }
                if (parsed.kind == IniLineKind::SectionHeader)
                {
                    current = parsed.first;
                    comments.try_emplace({current, ""}, run);
                }
                else if (parsed.kind == IniLineKind::KeyValue)
                    comments.try_emplace({current, parsed.first}, run);
                run.clear();
            }
            return comments;
        }

        // The additions by the line each is written as: a new section's
        // header (true, section, "") or a key (false, section, key).
        using AdditionIndex = std::map<std::tuple<bool, std::string, std::string>, std::size_t>;
        AdditionIndex IndexAdditions(const std::vector<Addition>& additions)
        {
            AdditionIndex index;
            for (std::size_t k = 0; k < additions.size(); ++k)
            {
                const Addition& a = additions[k];
                index.emplace(std::make_tuple(a.newSection, a.section, a.newSection ? std::string() : a.key), k);
            }
            return index;
        }

        // The addition a line of the merged text is, if any, taken out of
        // `pending`; `current` is the section the line stands in.
        const Addition* TakeAddition(const IniParsedLine& parsed, const std::string& current,
                                     const std::vector<Addition>& additions, AdditionIndex& pending)
        {
            AdditionIndex::iterator it = pending.end();
            if (parsed.kind == IniLineKind::SectionHeader)
                it = pending.find(std::make_tuple(true, parsed.first, std::string()));
            else if (parsed.kind == IniLineKind::KeyValue)
                it = pending.find(std::make_tuple(false, current, parsed.first));
            if (it == pending.end())
                return nullptr;
            const Addition* addition = &additions[it->second];
            pending.erase(it);
            return addition;
        }

        // The merged lines with the shipped comments put above the added keys
        // and the headers of added sections.
        std::vector<std::string> WithComments(const std::vector<std::string>& result,
                                              const std::vector<Addition>& additions, const Comments& comments)
        {
            std::vector<std::string> out;
            AdditionIndex pending = IndexAdditions(additions);
            std::string current;
            for (const std::string& line : result)
            {
                const IniParsedLine parsed = ParseIniLine(line);
                if (parsed.kind == IniLineKind::SectionHeader)
                    current = parsed.first;
                if (const Addition* a = TakeAddition(parsed, current, additions, pending))
                {
                    const auto it = comments.find({a->section, a->newSection ? std::string() : a->key});
                    if (it != comments.end())
                        out.insert(out.end(), it->second.begin(), it->second.end());
                }
                out.push_back(line);
            }
            return out;
        }

        // True when `result` is the user's lines, in order and unchanged, with
        // exactly the additions put among them (each key line in its section).
        bool KeepsEveryLine(const std::vector<std::string>& lines, const std::vector<std::string>& result,
                            const std::vector<Addition>& additions)
        {
            AdditionIndex pending = IndexAdditions(additions);
            std::size_t next = 0;
            std::string current;
            for (const std::string& line : result)
            {
                const IniParsedLine parsed = ParseIniLine(line);
                if (next < lines.size() && line == lines[next])
                {
                    ++next;
                    if (parsed.kind == IniLineKind::SectionHeader)
                        current = parsed.first;
                    continue;
                }
                if (parsed.kind == IniLineKind::SectionHeader)
                    current = parsed.first;
                const Addition* a = TakeAddition(parsed, current, additions, pending);
                if (!a || (!a->newSection && parsed.second != TrimIni(a->value)))
                    return false;
            }
            return next == lines.size() && pending.empty();
        }
    }

    int UpgradeIni(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
    {
        ParsedArgs parsed;
        if (!ParseArgs("upgrade-ini", args, {{"--dry-run", false}}, 2, parsed, err))
            return kExitUsage;
        if (parsed.help)
        {
            out << kUpgradeIniHelp;
            return kExitOk;
        }
        const std::string& userPath = parsed.positional[0];
        const std::string& shippedPath = parsed.positional[1];
        const bool dryRun = parsed.Has("--dry-run");

        // Taken before the file is read, held until it is written.
        SaveLock lock;
        if (!dryRun)
        {
            if (!CheckInputPath(userPath, err))
                return kExitUsage;
            if (lock.Take(userPath, kLockWaitMs) != Platform::FileLock::Result::Locked)
            {
                FileError(err, userPath, lock.Problem() + ", so nothing was written");
                return kExitProblems;
            }
            const SaveRecoveryReport recovery = RecoverInterruptedSave(userPath);
            if (recovery.outcome == SaveRecovery::Restored)
                out << userPath << ": restored from " << recovery.backupPath << ", which a save that was cut off left\n";
            else if (recovery.outcome == SaveRecovery::Kept)
            {
                FileError(err, userPath, KeptBackupLine(userPath, recovery.backupPath) + "; nothing was written");
                return kExitProblems;
            }
            else if (recovery.outcome == SaveRecovery::Failed)
            {
                FileError(err, userPath, "could not be restored from " + recovery.backupPath + " (" + recovery.problem +
                                             "), which a save that was cut off left, so nothing was written");
                return kExitProblems;
            }
            ReportNames(userPath, recovery.names, out);
        }

        std::string userBytes, shippedBytes;
        if (!ReadSettingsFile(userPath, userBytes, err) || !ReadSettingsFile(shippedPath, shippedBytes, err))
            return kExitUsage;
        IniDocument user, shipped;
        std::vector<std::string> kept;
        if (!LoadIniDocument(userPath, user, &kept))
        {
            FileError(err, userPath, "cannot be read");
            return kExitUsage;
        }
        if (!LoadIniDocument(shippedPath, shipped))
        {
            FileError(err, shippedPath, "cannot be read");
            return kExitUsage;
        }

        // The user's document with the shipped keys it lacks: what the save writes.
        IniDocument merged = user;
        std::vector<Addition> additions;
        for (const auto& [name, section] : shipped)
        {
            const IniSection* had = user.find(name);
            if (!had)
            {
                merged[name];
                additions.push_back({name, {}, {}, true});
            }
            for (const auto& [key, value] : section)
            {
                if (had && had->has(key))
                    continue;
                merged[name][key] = value;
                additions.push_back({name, key, value, false});
            }
        }

        if (additions.empty())
        {
            if (dryRun)
                out << userBytes;
            else
                out << userPath << ": nothing to add; the file was left as it was\n";
            return kExitOk;
        }

        const std::vector<std::string> lines = SplitIniLines(userBytes);
        const std::vector<Loss> losses = FindLosses(userBytes, lines, user);
        if (!losses.empty())
        {
            err << "lorvane: " << userPath << ": the merge would drop or change "
                << Plural(losses.size(), "line", "lines") << ", so nothing was written:\n";
            for (const Loss& loss : losses)
                err << "  line " << loss.line << ": " << loss.reason << "\n";
            err << "lorvane: " << userPath
                << ": make these lines ; comments, correct or remove them, then run upgrade-ini again\n";
            return kExitProblems;
        }

        const std::vector<std::string> result = MergeIniLines(kept, merged, user);
        std::string problem;
        if (!IniTextHoldsDocument(Join(result), merged, problem))
        {
            FileError(err, userPath, problem + ", so nothing was written");
            return kExitProblems;
        }
        if (!KeepsEveryLine(lines, result, additions))
        {
            FileError(err, userPath, "the merge would not keep every line as it is, so nothing was written");
            return kExitProblems;
        }
        const std::string text = Join(WithComments(result, additions, CommentsAbove(SplitIniLines(shippedBytes))));
        if (dryRun)
        {
            out << text;
            return kExitOk;
        }

        SaveFailure failure;
        if (!SaveFileText(userPath, text, &failure))
        {
            if (failure.backupKept)
                FileError(err, userPath, "could not be written (" + failure.problem + "); its old text is kept in " +
                                             failure.backupPath + ", which the next run of upgrade-ini or the "
                                             "plug-in's next start puts back");
            else
                FileError(err, userPath, "could not be written (" + failure.problem + "); the file was left as it was");
            return kExitProblems;
        }
        std::string written;
        if (!ReadFileBytes(userPath, written) || written != text)
        {
            FileError(err, userPath, "was written but does not read back as expected (changed by another program?)");
            return kExitProblems;
        }

        Table table;
        std::size_t keyCount = 0, sectionCount = 0;
        for (const Addition& a : additions)
        {
            if (a.newSection)
            {
                table.Row({"added", "[" + a.section + "]", "(new section)"});
                ++sectionCount;
            }
            else
            {
                table.Row({"added", "[" + a.section + "]", a.key + "=" + TrimIni(a.value)});
                ++keyCount;
            }
        }
        table.Print(out, "");
        out << userPath << ": added " << Plural(keyCount, "key", "keys");
        if (sectionCount)
            out << " (" << Plural(sectionCount, "new section", "new sections") << ")";
        out << "; every existing line was kept\n";
        return kExitOk;
    }
}
