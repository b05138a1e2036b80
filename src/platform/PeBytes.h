// What the PE reader's files share: little-endian fields read byte by byte,
// the bounds check every offset passes, and the formatting of error texts.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace Platform
{
    namespace PeBytes
    {
        inline std::uint16_t Read16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
        inline std::uint32_t Read32(const std::uint8_t* p)
        {
            return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                   (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
        }
        inline std::uint64_t Read64(const std::uint8_t* p)
        {
            return static_cast<std::uint64_t>(Read32(p)) | (static_cast<std::uint64_t>(Read32(p + 4)) << 32);
        }

        // True when [offset, offset + length) lies inside a buffer of `size` bytes.
        inline bool Fits(std::uint64_t offset, std::uint64_t length, std::size_t size)
        {
            return offset <= size && length <= size - offset;
        }

        inline std::string Format(const char* format, ...)
        {
            char buffer[256];
            va_list args;
            va_start(args, format);
            std::vsnprintf(buffer, sizeof(buffer), format, args);
            va_end(args);
            return buffer;
        }
    }
}
