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
// Every save holds the lock of the file (see LockForSave) from before it
// reads the old text until the file is written, and removes the temporary
// files of its own that a save which was killed left beside the file.
//
// The backup's first line is a comment that marks it as such a backup and
// holds the lengths and checksums of the old and the new text; the old text
// follows byte for byte, then the new text. So a backup found later tells
// whether the save it belongs to was cut off before, during or after writing
// the file, and whether the file has been changed by anything else since (a
// hand edit, another tool): then nothing is put back. A user's own
// "<file>.bak" is never taken for one.
#pragma once

#include <cstddef>
#include <cstdint>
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

// How long a save waits for another program's save of the file to finish.
inline constexpr int kSaveLockWaitMs = 5000;

// Replaces the whole text of the file at `path`, created when missing. A file
// that already holds exactly `text` is not written. False on any failure,
// with the file as it was (or, when even putting it back failed, its old text
// in the backup, which RecoverInterruptedSave puts back). Refused, the file
// untouched, while the backup of a cut-off save sits beside the file, when
// the lock cannot be taken, and when the file's path is within
// kSaveNameRoom characters of the file system's limits.
bool SaveFileText(const std::string& path, const std::string& text, SaveFailure* failure = nullptr) noexcept;

// Where a save of `path` keeps its backup, and its lock while the file does
// not exist yet: beside the file the path leads to (links followed).
std::string SaveBackupPath(const std::string& path);
std::string SaveLockPath(const std::string& path);

// The characters a save needs beyond the file's own path for the names it
// makes beside it: the lock and the backup take their long suffixes, the
// temporary file a short one when the long one does not fit.
inline constexpr long kSaveNameRoom = 8;

// Takes the lock that saves of `path` take turns with, waiting up to
// `timeoutMs` for another holder (another program's save) to let go: Busy
// when it did not within that time, Failed at once when it cannot be taken
// for any other reason. The lock is on the file itself, so every name of the
// file shares it; while the file does not exist, on SaveLockPath. `problem`,
// when given, gets the reason for Busy and Failed (for Failed the path and
// the system's words).
Platform::FileLock::Result LockForSave(Platform::FileLock& lock, const std::string& path, int timeoutMs,
                                       std::string* problem = nullptr);

// The lock held by a caller across reading the file, changing its text and
// saving it: SaveFileText, RecoverInterruptedSave and the backup's commands
// on the same thread use it instead of taking their own.
class SaveLock
{
public:
    SaveLock() = default;
    ~SaveLock();
    SaveLock(const SaveLock&) = delete;
    SaveLock& operator=(const SaveLock&) = delete;

    // As LockForSave; the reason in Problem().
    Platform::FileLock::Result Take(const std::string& path, int timeoutMs = kSaveLockWaitMs);
    void Release();
    const std::string& Problem() const { return m_Problem; }

    // The lock this thread holds for the file the path leads to, or null.
    static SaveLock* HeldFor(const std::string& target);
    Platform::FileLock& Lock() { return m_Lock; }

private:
    Platform::FileLock m_Lock;
    std::string m_Target;
    std::string m_Problem;
    bool m_Registered = false;
};

// What RecoverInterruptedSave found beside the file.
enum class SaveRecovery
{
    NoBackup,    // nothing to do
    Restored,    // a save was cut off while it wrote the file: the old text is back
    Finished,    // the save had written the file: only its backup was left, and is removed
    Incomplete,  // a save was cut off before it changed the file: the backup is removed
    NotOurs,     // a "<file>.bak" that is not such a backup: left alone
    Failed,      // the backup could not be read or put back: it is kept
    Kept,        // the file was changed after the cut-off save (or cannot be told apart from such a change):
                 // both are kept as they are, and saves refuse until "lorvane backup" settles it
};

struct SaveRecoveryReport
{
    SaveRecovery outcome = SaveRecovery::NoBackup;
    std::string backupPath;
    std::string problem;        // Failed: the step and the system's words
    std::uint32_t names = 0;    // the names (hard links) the file has; 0 when it does not exist
    std::size_t leftovers = 0;  // temporary files of killed saves removed
};

// Looks for the backup of a save of `path` that was cut off, and puts the
// file right by it (see SaveRecovery), holding the lock.
SaveRecoveryReport RecoverInterruptedSave(const std::string& path) noexcept;

// A backup read from beside the file.
struct SaveBackupContent
{
    bool withNewText = false;  // written by this version: the new text is in it too
    bool complete = false;     // holds all its header announces
    std::string oldText;
    std::string newText;       // withNewText only
};
// False when the bytes are not a backup a save wrote.
bool ParseSaveBackup(const std::string& bytes, SaveBackupContent& out);

// The backup's old text back in the file, holding the lock; the file's
// current text is kept first beside it in a new dated file (`keptAs`), and
// the backup removed at the end. False, with `problem`, on any failure.
bool RestoreSaveBackup(const std::string& path, std::string& keptAs, std::string& problem) noexcept;
// Removes the backup, holding the lock. False, with `problem`, on failure
// (also when the file beside it is not a save's backup).
bool DiscardSaveBackup(const std::string& path, std::string& problem) noexcept;
