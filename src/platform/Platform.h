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

    // Replaces `to` by `from` in one step (the file system's rename). The old
    // `to` survives any failure. False on failure; `from` then still exists.
    bool ReplaceFile(const std::string& from, const std::string& to);

    // True when something exists at the path (a file status query succeeds).
    bool PathExists(const std::string& path);

    // A number that changes when the file's modification time or size does.
    // False when the file cannot be queried.
    bool FileStamp(const std::string& path, std::uint64_t& stamp);

    // True when the file at the path can be opened for reading.
    bool FileReadable(const std::string& path);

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
