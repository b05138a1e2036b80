// The backup an in-place save writes beside the file, and what a later start
// makes of one that a cut-off save left: the old text is put back only when
// the file is in a state that the save's own writes can leave, so that no
// edit made to the file since (by hand, by another tool, a fresh copy) is
// ever overwritten.
#include "base/Log.h"
#include "config/FileSave.h"
#include "config/SaveSteps.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace
{
    using namespace SaveSteps;

    constexpr const char* kBackupSuffix = ".bak";

    // This version's header: both texts follow it, the old one first.
    std::string BackupHeader(unsigned long long oldSize, unsigned long long oldHash, unsigned long long newSize,
                             unsigned long long newHash)
    {
        char line[200];
        std::snprintf(line, sizeof(line),
                      "; Lorvane AE save backup 2: old %llu bytes FNV-1a %016llx, new %llu bytes FNV-1a %016llx\r\n",
                      oldSize, oldHash, newSize, newHash);
        return line;
    }

    // The earlier versions' header: the old text follows it, of the new one
    // only its length and checksum are known.
    std::string EarlierBackupHeader(unsigned long long oldSize, unsigned long long newSize, unsigned long long newHash)
    {
        char line[160];
        std::snprintf(line, sizeof(line),
                      "; Lorvane AE save backup: old %llu bytes, new %llu bytes, new text FNV-1a %016llx\r\n", oldSize,
                      newSize, newHash);
        return line;
    }

    struct Backup
    {
        SaveBackupContent content;
        unsigned long long oldSize = 0;
        unsigned long long newSize = 0;
        unsigned long long newHash = 0;
    };

    bool Parse(const std::string& bytes, Backup& out)
    {
        const std::size_t end = bytes.find("\r\n");
        if (end == std::string::npos || end > 190)
            return false;
        const std::string header = bytes.substr(0, end + 2);
        const std::string body = bytes.substr(end + 2);
        unsigned long long oldSize = 0, oldHash = 0, newSize = 0, newHash = 0;
        SaveBackupContent& c = out.content;
        if (std::sscanf(header.c_str(),
                        "; Lorvane AE save backup 2: old %llu bytes FNV-1a %llx, new %llu bytes FNV-1a %llx", &oldSize,
                        &oldHash, &newSize, &newHash) == 4 &&
            BackupHeader(oldSize, oldHash, newSize, newHash) == header)
        {
            c.withNewText = true;
            c.complete = body.size() == oldSize + newSize && Fnv1a(body.substr(0, oldSize)) == oldHash &&
                         Fnv1a(body.substr(oldSize)) == newHash;
            c.oldText = body.substr(0, oldSize);
            c.newText = c.complete ? body.substr(oldSize) : std::string();
        }
        else if (std::sscanf(header.c_str(),
                             "; Lorvane AE save backup: old %llu bytes, new %llu bytes, new text FNV-1a %llx", &oldSize,
                             &newSize, &newHash) == 3 &&
                 EarlierBackupHeader(oldSize, newSize, newHash) == header)
        {
            c.withNewText = false;
            c.complete = body.size() == oldSize;
            c.oldText = body;
        }
        else
            return false;
        out.oldSize = oldSize;
        out.newSize = newSize;
        out.newHash = newHash;
        return true;
    }

    // True when `file` is what writing `now` over `old` from the start and
    // cutting it there, then maybe writing `old` back the same way, can leave
    // at any point: the old text but for one stretch that holds the new
    // text's bytes at the same places, and as long as the old text or as far
    // as the new text reached past it.
    bool CutOffState(const std::string& file, const std::string& old, const std::string& now)
    {
        const std::size_t length = file.size();
        if (length < old.size() || length > std::max(old.size(), now.size()))
            return false;
        std::size_t begin = 0;
        while (begin < length && begin < old.size() && file[begin] == old[begin])
            ++begin;
        std::size_t end = length;
        if (length == old.size())
            while (end > begin && file[end - 1] == old[end - 1])
                --end;
        if (end > now.size())
            return false;
        for (std::size_t i = begin; i < end; ++i)
            if (file[i] != now[i])
                return false;
        return true;
    }

    // The start of a backup whose header a save was killed in the middle of
    // (an empty file included: it is created before it is written).
    bool CutOffHeader(const std::string& bytes)
    {
        const std::string start = "; Lorvane AE save backup 2: old ";
        if (bytes.find("\r\n") != std::string::npos || bytes.size() > 200)
            return false;
        if (bytes.size() <= start.size())
            return start.compare(0, bytes.size(), bytes) == 0;
        return bytes.compare(0, start.size(), start) == 0 &&
               bytes.find_first_not_of("0123456789abcdefFNV-1a, bytesnw:\r", start.size()) == std::string::npos;
    }

    bool ReadBackup(const std::string& backupPath, Backup& backup, std::string& problem)
    {
        std::string bytes;
        if (const Platform::ReadStatus read = ReadWhole(backupPath, bytes); !read.Ok())
        {
            problem = "reading " + backupPath + ": " + read.Text();
            return false;
        }
        if (!Parse(bytes, backup))
        {
            problem = backupPath + " is not the backup of a save";
            return false;
        }
        return true;
    }

    std::string FollowedOrAsGiven(const std::string& path)
    {
        std::string target;
        return Platform::FollowLinks(path, target) ? target : path;
    }

    // The backup beside the file `file` leads to, read whole while this holds
    // the save lock: where the tool's restore and discard begin.
    struct LockedBackup
    {
        std::string target;
        std::string path;
        LockScope lock;
        Backup backup;

        // False, with `problem`, when the lock cannot be had or the backup
        // cannot be read as one.
        bool Take(const std::string& file, std::string& problem)
        {
            target = FollowedOrAsGiven(file);
            path = target + kBackupSuffix;
            return lock.Take(target, problem) && ReadBackup(path, backup, problem);
        }
    };

    // The old text as a new file where none is: created beside and renamed.
    bool CreateWithText(const std::string& target, const std::string& text, Platform::FileLock& lock,
                        std::string& problem)
    {
        return WriteBesideAndReplace(target, text, Platform::FileInfo{}, lock, problem) == Replaced::Done;
    }
}

namespace SaveSteps
{
    std::string BackupBytes(const std::string& oldText, const std::string& newText)
    {
        return BackupHeader(oldText.size(), Fnv1a(oldText), newText.size(), Fnv1a(newText)) + oldText + newText;
    }
}

bool ParseSaveBackup(const std::string& bytes, SaveBackupContent& out)
{
    Backup backup;
    if (!Parse(bytes, backup))
        return false;
    out = backup.content;
    return true;
}

SaveRecoveryReport RecoverInterruptedSave(const std::string& path) noexcept
{
    SaveRecoveryReport report;
    try
    {
        const std::string target = FollowedOrAsGiven(path);
        report.backupPath = target + kBackupSuffix;
        Platform::FileInfo targetInfo;
        const bool present = Platform::QueryFile(target, targetInfo) && targetInfo.exists;
        report.names = present ? targetInfo.links : 0;

        LockScope lock;
        std::string lockProblem;
        const bool locked = lock.Take(target, lockProblem);
        if (locked)
            report.leftovers = RemoveLeftovers(target);

        Platform::FileInfo info;
        if (!Platform::QueryFile(report.backupPath, info) || !info.exists)
            return report;
        if (!locked)
        {
            report.outcome = SaveRecovery::Failed;
            report.problem = lockProblem;
            return report;
        }

        std::string bytes;
        Backup backup;
        if (const Platform::ReadStatus read = ReadWhole(report.backupPath, bytes); !read.Ok())
        {
            report.outcome = SaveRecovery::Failed;
            report.problem = "reading it: " + read.Text();
            return report;
        }
        if (!Parse(bytes, backup))
        {
            // The file is written only after its backup is complete.
            if (CutOffHeader(bytes))
            {
                Platform::RemoveFile(report.backupPath);
                report.outcome = SaveRecovery::Incomplete;
                return report;
            }
            report.outcome = SaveRecovery::NotOurs;
            return report;
        }
        const SaveBackupContent& c = backup.content;

        std::string now;
        const bool readable = present && ReadWhole(target, now).Ok();
        if (present && !readable)
        {
            report.outcome = SaveRecovery::Failed;
            report.problem = "reading the file beside it failed";
            return report;
        }
        auto remove = [&](SaveRecovery outcome) {
            Platform::RemoveFile(report.backupPath);
            report.outcome = outcome;
            return report;
        };

        if (!c.complete)
        {
            // The file is written only after its backup is complete and read
            // back. An earlier version's backup is removed only when the file
            // still has the old text's length and begins with what it holds.
            if (c.withNewText ||
                (readable && now.size() == backup.oldSize && now.compare(0, c.oldText.size(), c.oldText) == 0))
                return remove(SaveRecovery::Incomplete);
            report.outcome = SaveRecovery::Kept;
            return report;
        }

        if (!present)
        {
            // Nothing there to overwrite.
            if (!CreateWithText(target, c.oldText, lock.Lock(), report.problem))
            {
                report.outcome = SaveRecovery::Failed;
                return report;
            }
            report.problem.clear();
            return remove(SaveRecovery::Restored);
        }
        const bool isNew = c.withNewText ? now == c.newText
                                         : now.size() == backup.newSize && Fnv1a(now) == backup.newHash;
        if (isNew)
            return remove(SaveRecovery::Finished);
        if (now == c.oldText)
            return remove(SaveRecovery::Incomplete);
        if (!c.withNewText || !CutOffState(now, c.oldText, c.newText))
        {
            report.outcome = SaveRecovery::Kept;
            return report;
        }
        if (!OverwriteInPlace(target, c.oldText, report.problem))
        {
            report.outcome = SaveRecovery::Failed;
            return report;
        }
        report.problem.clear();
        return remove(SaveRecovery::Restored);
    }
    catch (...)
    {
        report.outcome = SaveRecovery::Failed;
        report.problem = "out of memory";
        return report;
    }
}

bool RestoreSaveBackup(const std::string& path, std::string& keptAs, std::string& problem) noexcept
{
    keptAs.clear();
    try
    {
        LockedBackup held;
        if (!held.Take(path, problem))
            return false;
        auto& [target, backupPath, lock, backup] = held;
        const SaveBackupContent& c = backup.content;
        if (c.oldText.size() != backup.oldSize)
        {
            problem = backupPath + " does not hold the whole old text: it was cut off before the file was changed";
            return false;
        }
        Platform::FileInfo info;
        if (!Platform::QueryFile(target, info))
        {
            problem = "looking at " + target + ": " + SystemText();
            return false;
        }
        if (!info.exists)
        {
            if (!CreateWithText(target, c.oldText, lock.Lock(), problem))
                return false;
            Platform::RemoveFile(backupPath);
            return true;
        }
        std::string now;
        if (const Platform::ReadStatus read = ReadWhole(target, now); !read.Ok())
        {
            problem = "reading " + target + ": " + read.Text();
            return false;
        }

        // The current text, whole and on the disk, under a name of its own.
        char stamp[32];
        const std::tm local = LocalTimeNow();
        std::strftime(stamp, sizeof(stamp), "%Y%m%d-%H%M%S", &local);
        Platform::File copy;
        bool created = false;
        for (int n = 1; n <= 9 && !created; ++n)
        {
            keptAs = target + "." + stamp + (n == 1 ? std::string() : "-" + std::to_string(n));
            created = copy.Open(keptAs, Platform::File::Mode::CreateNew);
        }
        if (!created)
        {
            problem = "creating " + keptAs + " for the file's current text: " + SystemText();
            keptAs.clear();
            return false;
        }
        copy.TakeAttributes(info);
        bool ok = copy.Write(now) && copy.Flush();
        const std::string why = SystemText();
        ok = copy.Close() && ok;
        if (!ok)
        {
            Platform::RemoveFile(keptAs);
            problem = "writing " + keptAs + ": " + why;
            keptAs.clear();
            return false;
        }

        bool written = false;
        if (info.links <= 1)
        {
            switch (WriteBesideAndReplace(target, c.oldText, info, lock.Lock(), problem))
            {
            case Replaced::Done: written = true; break;
            case Replaced::Failed: return false;
            case Replaced::CannotKeep: break;
            }
        }
        if (!written && !OverwriteInPlace(target, c.oldText, problem))
            return false;
        Platform::RemoveFile(backupPath);
        problem.clear();
        return true;
    }
    catch (...)
    {
        problem = "out of memory";
        return false;
    }
}

bool DiscardSaveBackup(const std::string& path, std::string& problem) noexcept
{
    try
    {
        LockedBackup held;
        if (!held.Take(path, problem))
            return false;
        if (!Platform::RemoveFile(held.path))
        {
            problem = "removing " + held.path + ": " + SystemText();
            return false;
        }
        return true;
    }
    catch (...)
    {
        problem = "out of memory";
        return false;
    }
}
