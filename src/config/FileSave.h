// Saving a whole file so that a failure at any step leaves what was there.
//
// The file's own name, its links and its attributes are kept: a symbolic link
// is written through to the file it leads to; a file with one name gets a new
// file of its own name beside it (created exclusively, given the old file's
// permissions, owner or attributes, flushed to the disk) that then replaces
// it in one rename; a file with more than one name (hard links, as some mod
// managers deploy), or one whose owner a new file cannot be given, is
// rewritten in place after a complete backup beside it, "<file>.bak", which
// is read back before the file is touched and removed once the new text reads
// back. A read-only file is refused, never replaced.
//
// The backup's first line is a comment that marks it as such a backup and
// holds the lengths of the old and the new text and a checksum of the new
// one; the old text follows byte for byte. So a backup found later tells
// whether the save it belongs to was cut off before, during or after writing
// the file, and a user's own "<file>.bak" is never taken for one.
#pragma once

#include <cstddef>
#include <string>

#include "platform/Platform.h"

// Why a save failed.
struct SaveFailure
{
    std::string problem;      // the step and the system's words ("writing beside it: No space left on device")
    bool backupKept = false;  // the old text could not be put back: it is in the backup
    std::string backupPath;
};

// How each save begins (SaveFileText's and SaveIniDocument's): the failure
// record it fills is the caller's, or one of its own when the caller passed
// none, emptied.
class SaveFailureRecord
{
public:
    explicit SaveFailureRecord(SaveFailure* given) noexcept : m_Record(given ? *given : m_Own)
    {
        m_Record = SaveFailure{};
    }
    SaveFailureRecord(const SaveFailureRecord&) = delete;
    SaveFailureRecord& operator=(const SaveFailureRecord&) = delete;

    SaveFailure& Get() { return m_Record; }
    // False, with the problem "no file name", for an empty path.
    bool Named(const std::string& path);

private:
    SaveFailure m_Own;
    SaveFailure& m_Record;
};

// Largest file a save reads (the old text, a backup): generous, as saves
// have no limit of their own.
inline constexpr std::size_t kSaveMaxFileSize = 0x7FFFFFFF;

// Replaces the whole text of the file at `path`, created when missing. A file
// that already holds exactly `text` is not written. False on any failure,
// with the file as it was (or, when even putting it back failed, its old text
// in the backup, which RecoverInterruptedSave puts back).
bool SaveFileText(const std::string& path, const std::string& text, SaveFailure* failure = nullptr) noexcept;

// Where a save of `path` keeps its backup, and its lock: beside the file the
// path leads to (links followed).
std::string SaveBackupPath(const std::string& path);
std::string SaveLockPath(const std::string& path);

// Takes the lock that saves of `path` take turns with, waiting up to
// `timeoutMs` for another holder (another program's save) to let go: Busy
// when it did not within that time.
Platform::FileLock::Result LockForSave(Platform::FileLock& lock, const std::string& path, int timeoutMs);

// What RecoverInterruptedSave found beside the file.
enum class SaveRecovery
{
    NoBackup,    // nothing to do
    Restored,    // a save was cut off while it wrote the file: the old text is back
    Finished,    // the save had written the file: only its backup was left, and is removed
    Incomplete,  // a save was cut off while it wrote the backup, before the file: the backup is removed
    NotOurs,     // a "<file>.bak" that is not such a backup: left alone
    Failed,      // the backup could not be read or put back: it is kept
};

struct SaveRecoveryReport
{
    SaveRecovery outcome = SaveRecovery::NoBackup;
    std::string backupPath;
    std::string problem;  // Failed: the step and the system's words
};

// Looks for the backup of a save of `path` that was cut off, and puts the
// file right by it (see SaveRecovery).
SaveRecoveryReport RecoverInterruptedSave(const std::string& path) noexcept;
