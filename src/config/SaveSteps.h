// The steps the safe save (FileSave.cpp), its lock and names beside the file
// (SaveLock.cpp) and its backup (SaveBackup.cpp) share. Internal to them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "config/FileSave.h"
#include "platform/Platform.h"
#include "platform/WholeFile.h"

namespace SaveSteps
{
    // The system's words for the error of the call that just failed.
    std::string SystemText();

    std::uint64_t Fnv1a(const std::string& bytes);

    // A whole file; a read that runs out of memory throws, as the saves
    // report that for any of their steps.
    Platform::ReadStatus ReadWhole(const std::string& path, std::string& bytes);

    // Writes `text` over the existing file from its start and cuts it there,
    // then reads it back. False, with `problem` set, when any step fails.
    bool OverwriteInPlace(const std::string& path, const std::string& text, std::string& problem);

    // What a save writes as the backup before it rewrites a file in place.
    std::string BackupBytes(const std::string& oldText, const std::string& newText);

    // A name of the save's own beside the target for its temporary file: the
    // long form "<file>.save-<16 hex>.tmp", or, where that would pass the
    // file system's limits, "<file>.~<6 hex>". Created exclusively, so nothing
    // already there is ever used.
    std::string TemporaryName(const std::string& target, bool shortForm);
    inline constexpr long kLongTemporarySuffix = 26;

    // Removes the temporary files of this file's own saves (either form of
    // TemporaryName, and no other name) beside the target: called while the
    // lock is held, when any is left by a save that was killed. The count.
    std::size_t RemoveLeftovers(const std::string& target);

    // The lock a step holds: the caller's, when this thread holds one for the
    // target, or one of its own taken here.
    class LockScope
    {
    public:
        // False, with `problem`, when the lock cannot be had.
        bool Take(const std::string& target, std::string& problem);
        Platform::FileLock& Lock() { return m_Held ? m_Held->Lock() : m_Own; }

    private:
        SaveLock* m_Held = nullptr;
        Platform::FileLock m_Own;
    };

    // Writes the text beside the target and renames it over; the lock is let
    // go before the rename where the system needs it, and the name checked
    // afterwards to lead to what was written.
    enum class Replaced
    {
        Done,
        Failed,
        CannotKeep,  // the new file cannot be given the old one's owner or attributes
    };
    Replaced WriteBesideAndReplace(const std::string& target, const std::string& text, const Platform::FileInfo& info,
                                   Platform::FileLock& lock, std::string& problem);
}
