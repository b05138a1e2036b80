// Reading a whole file at once, up to a size the caller gives: the one reader
// of whole files (settings files, backups, executables, scenarios).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Platform
{
    // How a read went, printable.
    struct ReadStatus
    {
        enum class Code
        {
            Ok,
            CannotOpen,   // missing, a folder (a device or a pipe on POSIX), no access
            CannotRead,   // opened, then a read failed
            TooLarge,     // more than the limit
            OutOfMemory,
        };
        Code code = Code::Ok;
        unsigned long systemError = 0;  // CannotOpen, CannotRead: the system's error code (LastError())
        std::size_t limit = 0;          // TooLarge: the limit passed

        bool Ok() const { return code == Code::Ok; }
        // What went wrong in words: for CannotOpen and CannotRead the
        // system's words alone ("No such file or directory"), "larger than N
        // bytes", "out of memory"; empty when Ok.
        std::string Text() const;
    };

    // Reads the whole file at `path` (binary). A file of more than `limit`
    // bytes is refused as TooLarge; `bytes` is changed only when Ok. Opening
    // and reading go through File, so the test seam's faults apply (one Open
    // and one Read per call).
    ReadStatus ReadWholeFile(const std::string& path, std::string& bytes, std::size_t limit) noexcept;
    ReadStatus ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::size_t limit) noexcept;
}
