#include "config/FileSave.h"

#include "platform/WholeFile.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <new>
#include <random>
#include <thread>

namespace
{
    constexpr const char* kBackupSuffix = ".bak";
    constexpr const char* kLockSuffix = ".lock";

    // The system's words for the error of the call that just failed.
    std::string SystemText() { return Platform::ErrorText(Platform::LastError()); }

    std::uint64_t Fnv1a(const std::string& bytes)
    {
        std::uint64_t hash = 0xCBF29CE484222325ull;
        for (unsigned char c : bytes)
        {
            hash ^= c;
            hash *= 0x100000001B3ull;
        }
        return hash;
    }

    std::string BackupHeader(unsigned long long oldSize, unsigned long long newSize, unsigned long long newHash)
    {
        char line[160];
        std::snprintf(line, sizeof(line),
                      "; Lorvane AE save backup: old %llu bytes, new %llu bytes, new text FNV-1a %016llx\r\n", oldSize,
                      newSize, newHash);
        return line;
    }

    struct Backup
    {
        unsigned long long newSize = 0;
        unsigned long long newHash = 0;
        std::string oldText;
        bool complete = false;  // holds all the old text its header announces
    };

    // False when the bytes are not a backup a save wrote.
    bool ParseBackup(const std::string& bytes, Backup& out)
    {
        const std::size_t end = bytes.find("\r\n");
        if (end == std::string::npos || end > 150)
            return false;
        const std::string header = bytes.substr(0, end + 2);
        unsigned long long oldSize = 0, newSize = 0, newHash = 0;
        if (std::sscanf(header.c_str(), "; Lorvane AE save backup: old %llu bytes, new %llu bytes, new text FNV-1a %llx",
                        &oldSize, &newSize, &newHash) != 3 ||
            BackupHeader(oldSize, newSize, newHash) != header)
            return false;
        out.newSize = newSize;
        out.newHash = newHash;
        out.oldText = bytes.substr(end + 2);
        out.complete = out.oldText.size() == oldSize;
        return true;
    }

    // A whole file; a read that runs out of memory throws, as the saves
    // report that for any of their steps.
    Platform::ReadStatus ReadWhole(const std::string& path, std::string& bytes)
    {
        const Platform::ReadStatus status = Platform::ReadWholeFile(path, bytes, kSaveMaxFileSize);
        if (status.code == Platform::ReadStatus::Code::OutOfMemory)
            throw std::bad_alloc();
        return status;
    }

    // Writes `text` over the existing file from its start and cuts it there,
    // then reads it back. False, with `problem` set, when any step fails.
    bool OverwriteInPlace(const std::string& path, const std::string& text, std::string& problem)
    {
        Platform::File file;
        if (!file.Open(path, Platform::File::Mode::WriteExisting))
        {
            problem = "opening it for writing: " + SystemText();
            return false;
        }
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

    // A name of the save's own beside the target: no user's file has it, and
    // it is created exclusively, so nothing already there is ever used.
    std::string TemporaryName(const std::string& target)
    {
        static std::atomic<unsigned long long> counter{0};
        static const unsigned long long seed = [] {
            std::random_device device;
            return (static_cast<unsigned long long>(device()) << 32) ^ device();
        }();
        char suffix[48];
        std::snprintf(suffix, sizeof(suffix), ".save-%016llx.tmp",
                      seed ^ (++counter * 0x9E3779B97F4A7C15ull));
        return target + suffix;
    }

    enum class Replaced
    {
        Done,
        Failed,
        CannotKeep,  // the new file cannot be given the old one's owner or attributes
    };

    Replaced WriteBesideAndReplace(const std::string& target, const std::string& text, const Platform::FileInfo& info,
                                   std::string& problem)
    {
        Platform::File temporary;
        std::string temporaryPath;
        bool created = false;
        for (int attempt = 0; attempt < 8 && !created; ++attempt)
        {
            temporaryPath = TemporaryName(target);
            created = temporary.Open(temporaryPath, Platform::File::Mode::CreateNew);
        }
        if (!created)
        {
            problem = "creating a file beside it: " + SystemText();
            return Replaced::Failed;
        }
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
        if (ok && !Platform::ReplaceFile(temporaryPath, target))
        {
            problem = "replacing it with the new text: " + SystemText();
            ok = false;
        }
        if (!ok)
        {
            Platform::RemoveFile(temporaryPath);
            return Replaced::Failed;
        }
        return Replaced::Done;
    }

    bool WriteInPlaceWithBackup(const std::string& target, const std::string& text, const Platform::FileInfo& info,
                                const std::string& old, SaveFailure& failure)
    {
        const std::string backupPath = target + kBackupSuffix;
        const std::string backupBytes = BackupHeader(old.size(), text.size(), Fnv1a(text)) + old;

        // The backup, complete and read back, before the file is touched.
        Platform::File backup;
        if (!backup.Open(backupPath, Platform::File::Mode::CreateNew))
        {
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

std::string SaveBackupPath(const std::string& path) { return FollowedOrAsGiven(path) + kBackupSuffix; }

std::string SaveLockPath(const std::string& path) { return FollowedOrAsGiven(path) + kLockSuffix; }

Platform::FileLock::Result LockForSave(Platform::FileLock& lock, const std::string& path, int timeoutMs)
{
    const std::string lockPath = SaveLockPath(path);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;)
    {
        const Platform::FileLock::Result result = lock.TryLock(lockPath);
        if (result != Platform::FileLock::Result::Busy || std::chrono::steady_clock::now() >= deadline)
            return result;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool SaveFailureRecord::Named(const std::string& path)
{
    if (!path.empty())
        return true;
    m_Record.problem = "no file name";
    return false;
}

bool SaveFileText(const std::string& path, const std::string& text, SaveFailure* failure) noexcept
{
    SaveFailureRecord record(failure);
    SaveFailure& f = record.Get();
    try
    {
        if (!record.Named(path))
            return false;
        std::string target;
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
            if (old == text)
                return true;
        }

        if (!info.exists || info.links <= 1)
        {
            switch (WriteBesideAndReplace(target, text, info, f.problem))
            {
            case Replaced::Done: return true;
            case Replaced::Failed: return false;
            case Replaced::CannotKeep: break;
            }
        }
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

SaveRecoveryReport RecoverInterruptedSave(const std::string& path) noexcept
{
    SaveRecoveryReport report;
    try
    {
        const std::string target = FollowedOrAsGiven(path);
        report.backupPath = target + kBackupSuffix;
        Platform::FileInfo info;
        if (!Platform::QueryFile(report.backupPath, info) || !info.exists)
            return report;

        std::string bytes;
        Backup backup;
        if (const Platform::ReadStatus read = ReadWhole(report.backupPath, bytes); !read.Ok())
        {
            report.outcome = SaveRecovery::Failed;
            report.problem = "reading it: " + read.Text();
            return report;
        }
        if (!ParseBackup(bytes, backup))
        {
            report.outcome = SaveRecovery::NotOurs;
            return report;
        }
        if (!backup.complete)
        {
            // The file is written only after its backup is complete.
            Platform::RemoveFile(report.backupPath);
            report.outcome = SaveRecovery::Incomplete;
            return report;
        }
        std::string now;
        Platform::FileInfo targetInfo;
        const bool present = Platform::QueryFile(target, targetInfo) && targetInfo.exists;
        if (present && ReadWhole(target, now).Ok() && now.size() == backup.newSize && Fnv1a(now) == backup.newHash)
        {
            Platform::RemoveFile(report.backupPath);
            report.outcome = SaveRecovery::Finished;
            return report;
        }

        bool restored = false;
        if (present)
        {
            restored = OverwriteInPlace(target, backup.oldText, report.problem);
        }
        else
        {
            SaveFailure failure;
            restored = SaveFileText(target, backup.oldText, &failure);
            report.problem = failure.problem;
        }
        if (!restored)
        {
            report.outcome = SaveRecovery::Failed;
            return report;
        }
        Platform::RemoveFile(report.backupPath);
        report.outcome = SaveRecovery::Restored;
        report.problem.clear();
        return report;
    }
    catch (...)
    {
        report.outcome = SaveRecovery::Failed;
        report.problem = "out of memory";
        return report;
    }
}
