// The thin operating-system layer. Everything the plug-in needs from the OS goes
// through these functions; the Windows side (src/platform/win) calls the narrow
// Win32 functions, the POSIX side (src/platform/posix) gives the native build
// the same behaviour where it can. <windows.h> is included only under
// src/platform and src/editor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace Platform
{
    // ---- files and folders -------------------------------------------------

    // The folder of the game: on Windows the folder of the process's main
    // executable, wherever the process was started from; natively, where no
    // game executable exists, the current directory. No trailing separator.
    // False when the system cannot tell.
    bool GameFolder(std::string& out);

    // The user's Documents folder (created when missing). On failure returns
    // false and fills the system's result code and last error.
    bool DocumentsFolder(std::string& out, long& result, unsigned long& lastError);

    // Creates one folder; false when it could not (it may already exist).
    bool CreateFolder(const std::string& path);

    // Opens a file for writing, truncating it, shared for reading only: while
    // it is open no other opener may write it. Null when it cannot be opened.
    std::FILE* OpenExclusiveWrite(const std::string& path);

    // Replaces `to` by `from` in one step (the file system's rename), on the
    // disk when it returns (POSIX: the folder is flushed too). The old `to`
    // survives any failure. False on failure; `from` then still exists.
    bool ReplaceFile(const std::string& from, const std::string& to);

    // True when something exists at the path (a file status query succeeds).
    bool PathExists(const std::string& path);

    // A number that changes when the file's modification time or size does.
    // False when the file cannot be queried.
    bool FileStamp(const std::string& path, std::uint64_t& stamp);

    // True when the file at the path can be opened for reading.
    bool FileReadable(const std::string& path);

    // ---- files, for saves that must not lose what was there ----------------
    // Each returns false on failure with the system's error in LastError()
    // (ErrorText gives its words).

    // What is at a path, links followed.
    struct FileInfo
    {
        bool exists = false;
        bool regular = false;              // a plain file: not a folder, device or pipe
        bool readOnly = false;             // Windows: the read-only attribute; POSIX: no write permission bit
        std::uint64_t size = 0;
        std::uint32_t links = 0;           // the names the file has (hard links)
        std::uint32_t attributes = 0;      // POSIX: the mode's permission bits; Windows: the file attributes
        std::uint32_t owner = 0, group = 0;  // POSIX only
        std::uint64_t volume = 0, index = 0;  // the file's identity: the same for every name of one file
    };
    // `exists` is false when nothing is at the path; false only when the
    // query fails for another reason.
    bool QueryFile(const std::string& path, FileInfo& info);

    // The path a chain of symbolic links starting at `path` ends in (the
    // path itself when it is no link, or nothing is there). False when a link
    // cannot be read or the chain has more than 32 links. Windows: the
    // system's final path of the file whenever it names another place than
    // the path given (a link on the way, also a Unix link under Wine, or a
    // relative path).
    bool FollowLinks(const std::string& path, std::string& out);

    // An open file, closed when the object goes.
    class File
    {
    public:
        enum class Mode
        {
            CreateNew,      // a new file for writing; refused when anything is at the path, a link included
            WriteExisting,  // an existing file for writing from its start, nothing cut until Truncate
            Read,
        };

        File() = default;
        ~File();
        File(const File&) = delete;
        File& operator=(const File&) = delete;

        bool Open(const std::string& path, Mode mode);
        bool IsOpen() const;
        // Writes every byte at the current position.
        bool Write(const std::string& bytes);
        // Reads from the current position to the end into `bytes`: TooLarge
        // as soon as more than `limit` bytes are read, Failed when a read
        // fails (LastError() says why); `bytes` is changed only when Done.
        // ReadWholeFile (platform/WholeFile.h) is the reader to call.
        enum class ReadResult
        {
            Done,
            Failed,
            TooLarge,
        };
        ReadResult ReadAll(std::string& bytes, std::size_t limit);
        // Ends the file at the current position.
        bool Truncate();
        // Has the system put what was written on the disk.
        bool Flush();
        // Gives the file the permission bits and owner (POSIX) or the
        // attributes (Windows, read-only left off) that `like` describes.
        // False when they cannot all be given (another user's file).
        bool TakeAttributes(const FileInfo& like);
        // False when the system reports an error as it closes the file.
        bool Close();

    private:
        std::intptr_t m_Handle = -1;
        std::string m_Path;
    };

    // Removes a file (a link itself, not what it points to).
    bool RemoveFile(const std::string& path);

    // The names in a folder ("." and ".." left out). False when it cannot be
    // listed.
    bool ListFolder(const std::string& folder, std::vector<std::string>& names);

    // How many characters a name beside the file at `path` (in its folder)
    // may have beyond the length of the path's own last name before the file
    // system's limits refuse it: the longest name the folder takes, and the
    // longest path (Windows: MAX_PATH for the full path, which the narrow
    // functions keep to). Negative when the path itself is past them.
    long NameRoom(const std::string& path);

    // A lock that one holder at a time, across processes, can have: the file
    // at `path` exists while it is held and is removed with it. The system
    // lets go of it when the holder's process ends, however it ends.
    class FileLock
    {
    public:
        FileLock() = default;
        ~FileLock();
        FileLock(const FileLock&) = delete;
        FileLock& operator=(const FileLock&) = delete;

        enum class Result
        {
            Locked,  // held now (also when it was already)
            Busy,    // another holder has it
            Failed,  // it cannot be made (LastError() says why)
        };
        // Returns at once.
        Result TryLock(const std::string& path);
        // A lock on the existing file at `path` itself, which every name of
        // the file (hard links) shares, and which nothing but another such
        // lock notices: on a range past the file's end (Windows refuses reads
        // of a locked range), so readers and writers of the text go on. The
        // file is never created nor changed. Locked only when the path still
        // leads to the locked file after the lock is taken.
        Result TryLockFile(const std::string& path);
        // Before a rename replaces the locked file: Windows lets go here (a
        // rename over a file held open fails there), POSIX keeps the lock
        // until Unlock, as the rename there goes through.
        void LetGoBeforeReplace();
        void Unlock();
        bool Held() const;

    private:
        std::intptr_t m_Handle = -1;
        std::string m_Path;
        bool m_OnFile = false;  // a lock on the file itself: nothing to remove as it goes
    };

    // The words for a system error code of LastError().
    std::string ErrorText(unsigned long code);

    // A test seam: when a hook is set, every operation of File, ReplaceFile,
    // RemoveFile and FileLock asks it first and fails as the system would
    // with the fault it returns (a failing Write writes half of its bytes
    // first, as a disk that fills up does). Tests only; none is set otherwise.
    enum class FileOp
    {
        Create,   // File::Open CreateNew
        Open,     // File::Open WriteExisting or Read
        Read,
        Write,
        Truncate,
        Flush,
        Attributes,
        Replace,
        Remove,
        Lock,
    };
    enum class FileFault
    {
        None,
        DiskFull,
        ReadOnly,      // a read-only file system
        AccessDenied,
        IoError,
    };
    using FileFaultHook = FileFault (*)(FileOp op, const std::string& path);
    void SetFileFaultHook(FileFaultHook hook);
    // What the hook says for this operation; None without a hook.
    FileFault FaultFor(FileOp op, const std::string& path);

    // ---- version resources (the narrow version.dll trio) -------------------

    // Size of the file's version resource, 0 when it has none or cannot be read.
    std::uint32_t VersionInfoSize(const std::string& path);
    // Reads the file's version resource into `block` (sized by the caller).
    bool VersionInfo(const std::string& path, std::vector<std::uint8_t>& block);
    // Looks up a sub-block ("\\", "\\VarFileInfo\\Translation",
    // "\\StringFileInfo\\040904B0\\ProductVersion") in a block read above.
    // For string values `value` points at narrow text and `length` counts
    // characters including the terminator; otherwise `length` counts bytes.
    bool VersionQuery(const std::vector<std::uint8_t>& block, const char* subBlock,
                      const void** value, std::uint32_t* length);

    // ---- modules ------------------------------------------------------------

    struct ImageSpan
    {
        std::uintptr_t base = 0;
        std::size_t size = 0;
    };

    // The process's main executable as mapped.
    ImageSpan MainModule();
    // The loaded module with this file name (null when none).
    void* ModuleHandle(const char* name);
    // Base and size of a loaded module; false (and zeros) when unknown.
    bool ModuleInfo(void* module, ImageSpan& out);
    // The file path of the loaded module that holds `address` (its reference
    // count unchanged); false when no module holds it or the path does not fit.
    bool ModulePathOf(const void* address, char* buffer, std::size_t size);

    // ---- process ------------------------------------------------------------

    // An error box with no owner: error icon, OK button. Returns when closed.
    void ErrorBox(const char* text, const char* caption);
    // Ends the process at once with this exit code; nothing else runs.
    [[noreturn]] void TerminateNow(int exitCode);
    // Starts a detached thread running fn(arg); false when it cannot start.
    bool StartThread(unsigned long (*fn)(void*), void* arg);
    // The calling thread's last system error code.
    unsigned long LastError();
    // Asks the system not to call the module's entry point for every thread
    // that starts or ends (the plug-in keeps no per-thread state).
    void DisableThreadNotifications(void* module);

    // ---- memory -------------------------------------------------------------

    enum class Protection
    {
        ReadOnly,
        ReadWrite,
        ReadExecute,
        ReadWriteExecute,
    };

    // Changes the protection of [address, address + size); `previous` receives
    // an opaque value that RestoreProtection puts back.
    bool Protect(void* address, std::size_t size, Protection protection, std::uint32_t* previous);
    bool RestoreProtection(void* address, std::size_t size, std::uint32_t previous);

    // What the address space holds at [address, address + size).
    enum class RegionState
    {
        Free,         // nothing is mapped there
        Taken,        // something is
        Unknown,      // this system cannot tell cheaply: try allocating
        QueryFailed,  // the query itself failed (LastError() says why)
    };
    RegionState QueryRegion(std::uintptr_t address, std::size_t size);

    // Allocates `size` bytes of read-write-execute memory exactly at `address`
    // (which must be aligned to the allocation granularity); null when that
    // range is taken.
    void* AllocateAt(void* address, std::size_t size);
    // Allocates `size` bytes of read-write-execute memory anywhere.
    void* Allocate(std::size_t size);
    void Free(void* address, std::size_t size);
    // Granularity at which AllocateAt addresses must be aligned.
    std::size_t AllocationGranularity();
    void FlushInstructionCache(void* address, std::size_t size);
}
