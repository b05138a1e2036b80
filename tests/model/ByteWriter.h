// Little-endian writes into a byte buffer, for tests that build binary files
// (PE images, version resources) byte by byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ByteWriter
{
    using Bytes = std::vector<std::uint8_t>;

    inline void Put16(Bytes& b, std::size_t at, std::uint16_t v)
    {
        b[at] = static_cast<std::uint8_t>(v);
        b[at + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    inline void Put32(Bytes& b, std::size_t at, std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
    inline void Put64(Bytes& b, std::size_t at, std::uint64_t v)
    {
        Put32(b, at, static_cast<std::uint32_t>(v));
        Put32(b, at + 4, static_cast<std::uint32_t>(v >> 32));
    }
    // Appends zero bytes up to the next multiple of `alignment`.
    inline void Pad(Bytes& b, std::size_t alignment)
    {
        while (b.size() % alignment != 0)
            b.push_back(0);
    }
    inline std::uint32_t Align(std::size_t value, std::uint32_t alignment)
    {
        return static_cast<std::uint32_t>((value + alignment - 1) / alignment * alignment);
    }
}
