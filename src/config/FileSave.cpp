/*
 * Saves a text so that the old one stays in the file until the new one is complete beside it, or
 * is in a backup before the file is overwritten. SaveFileText runs the whole path: it follows
 * links, checks the target, takes the lock, clears leftovers, stops at the backup of a cut-off
 * save and reads the old text. It then renames a finished temporary file over the target, or
 * overwrites in place behind a backup when a rename would lose hard links or attributes. The steps
 * pass their reason back as text, which ends up in the caller's failure record.
 */
#include "config/FileSave.h"
#include "config/SaveSteps.h"

#include <cstdio>
#include <new>

namespace
{
    using namespace SaveSteps;

    // Appended to the whole name, so settings.ini gets settings.ini.bak. SaveBackupPath, the check
    // in SaveFileText and the in-place write have to agree on it.
    constexpr const char* kBackupSuffix = ".bak";

    // Overwrites the file itself, so its identity and hard links stay. The order is backup, check
    // of the backup, overwrite, and on failure the old text again; the backup is left only when
    // that last step fails too.
    bool WriteInPlaceWithBackup(const std::string& target, const std::string& text, const Platform::FileInfo& info,
                                const std::string& old, SaveFailure& failure)
    {
        const std::string backupPath = target + kBackupSuffix;
        const std::string backupBytes = BackupBytes(old, text);

        // The backup, complete and read back, before the file is touched.
        Platform::File backup;
        // CreateNew refuses a name already in use, so a backup from an earlier save is not
        // overwritten here.
        if (!backup.Open(backupPath, Platform::File::Mode::CreateNew))
        {
            // Fetched before QueryFile, which can change the system's last error.
            const std::string why = SystemText();
            Platform::FileInfo there;
            if (Platform::QueryFile(backupPath, there) && there.exists)
                failure.problem = "the file " + backupPath +
                                  " is in the way of the backup this save needs (left by a save that was cut off, or "
                                  "a file of someone's own): move it away";
            else
                failure.problem = "creating the backup " + backupPath + ": " + why;
            return false;
        }
        backup.TakeAttributes(info);  // as private as the file; a backup with other owners still protects the text
        bool ok = backup.Write(backupBytes) && backup.Flush();
        std::string why = ok ? std::string() : SystemText();
        // Close runs even after a failed write, but its error is taken only when nothing failed
        // before, so the first reason is the one reported.
        if (!backup.Close() && ok)
        {
            why = SystemText();
            ok = false;
        }
        std::string back;
        if (ok)
        {
            const Platform::ReadStatus read = ReadWhole(backupPath, back);
            if (!read.Ok() || back != backupBytes)
            {
                why = !read.Ok() ? read.Text() : back.empty() ? SystemText() : "it did not read back as written";
                ok = false;
            }
        }
        if (!ok)
        {
            // The target has not been touched yet, so the incomplete backup can go without losing
            // any text.
            Platform::RemoveFile(backupPath);
            failure.problem = "writing the backup " + backupPath + ": " + why;
            return false;
        }

        std::string problem;
        if (OverwriteInPlace(target, text, problem))
        {
            // A backup that cannot be removed is known at the next start as
            // one of a save that finished.
            Platform::RemoveFile(backupPath);
            return true;
        }
        std::string restoreProblem;
        if (OverwriteInPlace(target, old, restoreProblem))
        {
            Platform::RemoveFile(backupPath);
            failure.problem = problem + "; the old text was put back";
            return false;
        }
        failure.problem = problem + "; putting the old text back failed too (" + restoreProblem +
                          ")";
        // The target may now hold part of either text. The backup is therefore kept and its path
        // handed to the caller.
        failure.backupKept = true;
        failure.backupPath = backupPath;
        return false;
    }

    std::string FollowedOrAsGiven(const std::string& path)
    {
        std::string target;
        return Platform::FollowLinks(path, target) ? target : path;
    }
}

namespace SaveSteps
{
    std::string SystemText() { return Platform::ErrorText(Platform::LastError()); }

    // 64-bit FNV-1a: xor with the byte, then multiply, wrapping modulo 2^64. Empty input gives the
    // start value, and "a" gives 0xAF63DC4C8601EC8C.
    std::uint64_t Fnv1a(const std::string& bytes)
    {
        std::uint64_t hash = 0xCBF29CE484222325ull;
        // Unsigned, since a signed char above 0x7F would be sign-extended and flip the upper bits
        // of the hash as well.
        for (unsigned char c : bytes)
        {
            hash ^= c;
            hash *= 0x100000001B3ull;
        }
        return hash;
    }

    // Turns an out-of-memory status into std::bad_alloc, which SaveFileText reports in its
    // handler. Other failures come back as the status for the caller to word.
    Platform::ReadStatus ReadWhole(const std::string& path, std::string& bytes)
    {
        const Platform::ReadStatus status = Platform::ReadWholeFile(path, bytes, kSaveMaxFileSize);
        if (status.code == Platform::ReadStatus::Code::OutOfMemory)
            throw std::bad_alloc();
        return status;
    }

    // Used for the new text and again for putting the old one back. True only once the file has
    // been read back and equals the text.
    bool OverwriteInPlace(const std::string& path, const std::string& text, std::string& problem)
    {
        Platform::File file;
        if (!file.Open(path, Platform::File::Mode::WriteExisting))
        {
            problem = "opening it for writing: " + SystemText();
            return false;
        }
        // The cut follows the write: 40 bytes written over a 100-byte file would otherwise leave
        // 60 old bytes behind them. The chain stops at the first failure, so SystemText describes
        // that step.
        if (!file.Write(text) || !file.Truncate() || !file.Flush())
        {
            problem = "writing it in place: " + SystemText();
            return false;
        }
        if (!file.Close())
        {
            problem = "closing it: " + SystemText();
            return false;
        }
        std::string back;
        if (const Platform::ReadStatus read = ReadWhole(path, back); !read.Ok())
        {
            problem = "reading it back: " + read.Text();
            return false;
        }
        if (back != text)
        {
            problem = "it did not read back as written";
            return false;
        }
        return true;
    }

    // Done and Failed are final, the latter with a problem text. CannotKeep means the attributes
    // could not be carried over: the target is unchanged, the temporary file is removed and the
    // caller may write in place.
    Replaced WriteBesideAndReplace(const std::string& target, const std::string& text, const Platform::FileInfo& info,
                                   Platform::FileLock& lock, std::string& problem)
    {
        // The long name wherever it fits.
        const bool shortForm = Platform::NameRoom(target) < kLongTemporarySuffix;
        Platform::File temporary;
        std::string temporaryPath;
        bool created = false;
        // A name that is taken makes CreateNew fail, so up to eight names are tried; the error
        // reported is that of the last attempt.
        for (int attempt = 0; attempt < 8 && !created; ++attempt)
        {
            temporaryPath = TemporaryName(target, shortForm);
            created = temporary.Open(temporaryPath, Platform::File::Mode::CreateNew);
        }
        if (!created)
        {
            problem = "creating a file beside it: " + SystemText();
            return Replaced::Failed;
        }
        // Done before the text is written, so that the text does not sit in a file with other
        // attributes than the target's.
        if (info.exists && !temporary.TakeAttributes(info))
        {
            temporary.Close();
            Platform::RemoveFile(temporaryPath);
            return Replaced::CannotKeep;
        }
        bool ok = temporary.Write(text) && temporary.Flush();
        if (!ok)
            problem = "writing the new text beside it: " + SystemText();
        if (!temporary.Close() && ok)
        {
            problem = "closing the new text beside it: " + SystemText();
            ok = false;
        }
        Platform::FileInfo written;
        if (ok && !Platform::QueryFile(temporaryPath, written))
        {
            problem = "looking at the new text beside it: " + SystemText();
            ok = false;
        }
        // Still the file whose text the save read under the lock: where the
        // system lets go of the lock before the rename, another save can
        // have replaced it in that moment, and its text is not overwritten.
        Platform::FileInfo before;
        // Volume and index are compared because the path looks the same after another program has
        // renamed its own file onto it.
        if (ok && info.exists &&
            (!Platform::QueryFile(target, before) || !before.exists || before.volume != info.volume ||
             before.index != info.index))
        {
            problem = "another program replaced it while this save wrote: its text was left as it is";
            ok = false;
        }
        if (ok)
        {
            // Kept directly before the rename, since a longer gap would give another save more
            // time to step in after the check above.
            lock.LetGoBeforeReplace();
            if (!Platform::ReplaceFile(temporaryPath, target))
            {
                problem = "replacing it with the new text: " + SystemText();
                ok = false;
            }
        }
        if (!ok)
        {
            Platform::RemoveFile(temporaryPath);
            return Replaced::Failed;
        }
        // The name leads to what was written, unless another program
        // replaced the file at once.
        Platform::FileInfo now;
        // This failure comes after the rename, so there is no temporary file left to remove.
        if (!Platform::QueryFile(target, now) || !now.exists || now.volume != written.volume ||
            now.index != written.index)
        {
            problem = "another program replaced it as this save finished: the file no longer holds the new text";
            return Replaced::Failed;
        }
        return Replaced::Done;
    }
}

// Follows links as a save does, so a link leads to the backup beside the real file. If the link
// cannot be followed, the given path is used.
std::string SaveBackupPath(const std::string& path) { return FollowedOrAsGiven(path) + kBackupSuffix; }

bool SaveFailureRecord::Named(const std::string& path)
{
    if (!path.empty())
        return true;
    m_Record.problem = "no file name";
    return false;
}

// True when the file holds the text, also when nothing had to be written. Exceptions become a
// failure with a text, as none may leave a noexcept function.
bool SaveFileText(const std::string& path, const std::string& text, SaveFailure* failure) noexcept
{
    SaveFailureRecord record(failure);
    SaveFailure& f = record.Get();
    try
    {
        if (!record.Named(path))
            return false;
        std::string target;
        // Comes first because a rename onto a link's own name would replace the link and leave the
        // file behind it unchanged.
        if (!Platform::FollowLinks(path, target))
        {
            f.problem = "following its symbolic link: " + SystemText();
            return false;
        }
        Platform::FileInfo info;
        if (!Platform::QueryFile(target, info))
        {
            f.problem = "looking at it: " + SystemText();
            return false;
        }
        if (info.exists && !info.regular)
        {
            f.problem = "it is not a regular file";
            return false;
        }
        if (const long room = Platform::NameRoom(target); room < kSaveNameRoom)
        {
            f.problem = "its path is within " + std::to_string(kSaveNameRoom) +
                        " characters of the longest the file system takes, too long for the files a save puts "
                        "beside it: give it a shorter name or move it to a shorter folder";
            return false;
        }

        LockScope lock;
        if (!lock.Take(target, f.problem))
            return false;
        // Runs under the lock, because the temporary file of a save still at work also lies beside
        // the target.
        RemoveLeftovers(target);

        // A backup of a cut-off save that the file has changed since: which
        // of the two the player wants is theirs to say.
        std::string backupBytes;
        SaveBackupContent kept;
        const std::string backupPath = target + kBackupSuffix;
        // Only a backup that reads and parses stops the save here. Any other file of that name
        // does not hinder the rename, but stops an in-place write at CreateNew.
        if (Platform::PathExists(backupPath) && ReadWhole(backupPath, backupBytes).Ok() &&
            ParseSaveBackup(backupBytes, kept))
        {
            f.problem = backupPath + " holds the text of a save that was cut off and is kept beside it: see what "
                        "differs with \"lorvane backup FILE\", then keep one with \"lorvane backup --restore FILE\" "
                        "or \"lorvane backup --discard FILE\"";
            return false;
        }

        // Looked at again under the lock: another save may have changed it.
        if (!Platform::QueryFile(target, info))
        {
            f.problem = "looking at it: " + SystemText();
            return false;
        }
        // On POSIX systems a rename needs rights on the folder, not on the file, and would replace
        // a read-only file.
        if (info.exists && info.readOnly)
        {
            f.problem = "it is read-only";
            return false;
        }

        std::string old;
        if (info.exists)
        {
            if (const Platform::ReadStatus read = ReadWhole(target, old); !read.Ok())
            {
                f.problem = "reading what it holds: " + read.Text();
                return false;
            }
            // The file is left untouched, so its modification time does not change either.
            if (old == text)
                return true;
        }

        // With two links, a rename would give this name the new text while the other name kept the
        // old one. A new file or a single link takes the rename.
        if (!info.exists || info.links <= 1)
        {
            switch (WriteBesideAndReplace(target, text, info, lock.Lock(), f.problem))
            {
            case Replaced::Done: return true;
            case Replaced::Failed: return false;
            case Replaced::CannotKeep: break;
            }
        }
        // The target exists here: a new file has no attributes to keep, so it cannot end in
        // CannotKeep.
        return WriteInPlaceWithBackup(target, text, info, old, f);
    }
    catch (const std::bad_alloc&)
    {
        f.problem = "out of memory";
        return false;
    }
    catch (...)
    {
        f.problem = "an unexpected error";
        return false;
    }
}
