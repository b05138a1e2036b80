// backup: what to do with the backup of a save that was cut off and that the
// plug-in (or upgrade-ini) kept beside the file because the file had been
// changed since: see the lines that differ, put the backup's text back, or
// remove it. Also the lines the other commands print about what lies beside
// a settings file.
#include "Commands.h"
#include "LorvaneTool.h"

#include "config/FileSave.h"
#include "config/Ini.h"
#include "platform/Platform.h"
#include "platform/WholeFile.h"

#include <string>
#include <vector>

namespace LorvaneTool
{
    const char* const kBackupHelp =
        "usage: lorvane backup [--restore | --discard] FILE\n"
        "\n"
        "A save of the plug-in that was cut off (the game closed, the system stopped)\n"
        "leaves FILE.bak beside FILE with the text FILE had before. At its next start\n"
        "the plug-in puts that text back by itself, unless FILE has been changed since\n"
        "(by hand, by another tool, by a new copy): then it keeps both, changes\n"
        "neither, and does not save the settings until you choose here.\n"
        "\n"
        "  (no option)  show the lines that differ between FILE.bak and FILE\n"
        "  --restore    put FILE.bak's text back into FILE; FILE's text until now is\n"
        "               kept beside it as FILE.YYYYMMDD-HHMMSS\n"
        "  --discard    keep FILE as it is and remove FILE.bak\n"
        "\n"
        "Where FILE has more than one name (hard links, as some mod managers deploy),\n"
        "run this on the name the game reads: the backup lies beside that name only.\n"
        "\n"
        "exit status:\n"
        "  0  no backup, or it was restored or removed\n"
        "  1  a backup is beside FILE (shown), or restoring or removing it failed\n"
        "  2  bad arguments, or FILE.bak is not the backup of a save\n";

    namespace
    {
        std::vector<std::string> Lines(const std::string& text)
        {
            std::vector<std::string> lines = SplitIniLines(text);
            for (std::string& line : lines)
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
            return lines;
        }

        // The lines of `a` and of `b` that a longest common run of lines
        // leaves out, in file order: '-' for a's, '+' for b's, with their
        // line numbers.
        struct Changed
        {
            char side;
            std::size_t line;
            std::string text;
        };
        std::vector<Changed> DifferingLines(const std::vector<std::string>& a, const std::vector<std::string>& b)
        {
            std::size_t head = 0;
            while (head < a.size() && head < b.size() && a[head] == b[head])
                ++head;
            std::size_t tail = 0;
            while (tail < a.size() - head && tail < b.size() - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail])
                ++tail;
            const std::size_t n = a.size() - head - tail, m = b.size() - head - tail;
            std::vector<Changed> changed;
            if (n * m > 25'000'000)
            {
                // Too large to match line by line: every line in between.
                for (std::size_t i = 0; i < n; ++i)
                    changed.push_back({'-', head + i + 1, a[head + i]});
                for (std::size_t j = 0; j < m; ++j)
                    changed.push_back({'+', head + j + 1, b[head + j]});
                return changed;
            }
            std::vector<std::vector<unsigned>> common(n + 1, std::vector<unsigned>(m + 1, 0));
            for (std::size_t i = n; i-- > 0;)
                for (std::size_t j = m; j-- > 0;)
                    common[i][j] = a[head + i] == b[head + j] ? common[i + 1][j + 1] + 1
                                                              : std::max(common[i + 1][j], common[i][j + 1]);
            std::size_t i = 0, j = 0;
            while (i < n || j < m)
            {
                if (i < n && j < m && a[head + i] == b[head + j])
                {
                    ++i;
                    ++j;
                }
                else if (j < m && (i == n || common[i][j + 1] >= common[i + 1][j]))
                {
                    changed.push_back({'+', head + j + 1, b[head + j]});
                    ++j;
                }
                else
                {
                    changed.push_back({'-', head + i + 1, a[head + i]});
                    ++i;
                }
            }
            return changed;
        }
    }

    std::string KeptBackupLine(const std::string& path, const std::string& backupPath)
    {
        return backupPath +
               " is the backup of a save that was cut off, kept because the file was changed since; both are "
               "left as they are: see \"lorvane backup " +
               path + "\"";
    }

    void ReportNames(const std::string& path, std::uint32_t names, std::ostream& out)
    {
        if (names > 1)
            out << path << ": has " << names
                << " names (hard links); run lorvane on the name the game reads, beside which the plug-in keeps "
                   "the backup of a save\n";
    }

    bool ReportBackupBeside(const std::string& path, std::ostream& out)
    {
        Platform::FileInfo info;
        if (Platform::QueryFile(path, info) && info.exists)
            ReportNames(path, info.links, out);
        const std::string backupPath = SaveBackupPath(path);
        std::string bytes;
        SaveBackupContent backup;
        if (!Platform::PathExists(backupPath) ||
            !Platform::ReadWholeFile(backupPath, bytes, kSaveMaxFileSize).Ok() || !ParseSaveBackup(bytes, backup))
            return false;
        out << path << ": " << backupPath
            << " is the backup of a save that was cut off: the plug-in puts it back at its next start, or keeps it "
               "if the file was changed since; see \"lorvane backup "
            << path << "\"\n";
        return true;
    }

    int Backup(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
    {
        ParsedArgs parsed;
        if (!ParseArgs("backup", args, {{"--restore", false}, {"--discard", false}}, 1, parsed, err))
            return kExitUsage;
        if (parsed.help)
        {
            out << kBackupHelp;
            return kExitOk;
        }
        const std::string& path = parsed.positional[0];
        if (parsed.Has("--restore") && parsed.Has("--discard"))
        {
            err << "lorvane backup: --restore and --discard exclude each other\n";
            return kExitUsage;
        }
        const std::string backupPath = SaveBackupPath(path);
        if (!Platform::PathExists(backupPath))
        {
            out << path << ": no backup of a save beside it\n";
            return kExitOk;
        }
        std::string bytes;
        SaveBackupContent backup;
        if (const Platform::ReadStatus read = Platform::ReadWholeFile(backupPath, bytes, kSaveMaxFileSize); !read.Ok())
        {
            FileError(err, backupPath, read.Text());
            return kExitUsage;
        }
        if (!ParseSaveBackup(bytes, backup))
        {
            FileError(err, backupPath, "is not the backup of a save, left alone");
            return kExitUsage;
        }

        std::string problem;
        if (parsed.Has("--restore"))
        {
            std::string keptAs;
            if (!RestoreSaveBackup(path, keptAs, problem))
            {
                FileError(err, path, "could not be restored from " + backupPath + ": " + problem);
                return kExitProblems;
            }
            out << path << ": restored from " << backupPath;
            if (!keptAs.empty())
                out << "; its text until now is kept in " << keptAs;
            out << "\n";
            return kExitOk;
        }
        if (parsed.Has("--discard"))
        {
            if (!DiscardSaveBackup(path, problem))
            {
                FileError(err, path, problem);
                return kExitProblems;
            }
            out << path << ": removed " << backupPath << "; the file is kept as it is\n";
            return kExitOk;
        }

        Platform::FileInfo info;
        std::string now;
        if (Platform::QueryFile(path, info) && info.exists)
        {
            ReportNames(path, info.links, out);
            if (const Platform::ReadStatus read = Platform::ReadWholeFile(path, now, kSaveMaxFileSize); !read.Ok())
            {
                FileError(err, path, read.Text());
                return kExitUsage;
            }
        }
        else
            out << path << ": does not exist\n";
        out << backupPath << ": the backup of a save that was cut off, with the text " << path << " had before it"
            << (backup.complete ? "" : " (cut off itself: only part of that text)") << "\n";
        const std::vector<Changed> changed = DifferingLines(Lines(backup.oldText), Lines(now));
        if (changed.empty())
            out << "no line differs\n";
        Table table;
        for (const Changed& c : changed)
            table.Row({c.side == '-' ? "backup" : "file", "line " + std::to_string(c.line), c.text});
        table.Print(out);
        out << "\"lorvane backup --restore " << path << "\" puts the backup's text back (keeping the file's as "
            << path << ".DATE); \"lorvane backup --discard " << path << "\" keeps the file and removes the backup\n";
        return kExitProblems;
    }
}
