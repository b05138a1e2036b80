// Address-space helpers for the native tests that lay out and patch machine
// code at chosen addresses: free ranges, mappings released with the test, and
// reads of raw code bytes.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/Platform.h"

namespace AddressSpace
{
    inline std::uintptr_t AlignDown(std::uintptr_t value, std::uintptr_t alignment) { return value & ~(alignment - 1); }

    // An address range nothing else uses: reserved (no access, no commit) and
    // released again, so fixed allocations inside it find it free.
    struct FreeRange
    {
        std::uintptr_t begin = 0;
        std::uintptr_t end = 0;
        explicit FreeRange(std::size_t size)
        {
            void* p = ::mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
            if (p == MAP_FAILED)
                return;
            begin = reinterpret_cast<std::uintptr_t>(p);
            end = begin + size;
            ::munmap(p, size);
        }
    };

    // Memory the test maps, or that the code under test mapped for it
    // (trampoline blocks, redirect pages: adopted), released when the test ends.
    class Mappings
    {
    public:
        Mappings() = default;
        Mappings(const Mappings&) = delete;
        Mappings& operator=(const Mappings&) = delete;
        ~Mappings() { Release(); }

        // Read-write-execute memory exactly at `address` (null when taken).
        std::uint8_t* Map(std::uintptr_t address, std::size_t size)
        {
            void* p = Platform::AllocateAt(reinterpret_cast<void*>(address), size);
            if (p)
                Adopt(address, size);
            return static_cast<std::uint8_t*>(p);
        }
        // An inaccessible, uncommitted occupant; false when the range is taken.
        bool Occupy(std::uintptr_t address, std::size_t size)
        {
            void* p = ::mmap(reinterpret_cast<void*>(address), size, PROT_NONE,
                             MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED_NOREPLACE, -1, 0);
            if (p == MAP_FAILED)
                return false;
            Adopt(reinterpret_cast<std::uintptr_t>(p), size);
            return p == reinterpret_cast<void*>(address);
        }
        void Adopt(std::uintptr_t address, std::size_t size) { m_List.emplace_back(address, size); }
        void Release()
        {
            for (const auto& [address, size] : m_List)
                ::munmap(reinterpret_cast<void*>(address), size);
            m_List.clear();
        }

    private:
        std::vector<std::pair<std::uintptr_t, std::size_t>> m_List;
    };

    inline std::int32_t Rel32At(std::uintptr_t address)
    {
        std::int32_t v;
        std::memcpy(&v, reinterpret_cast<const void*>(address), sizeof(v));
        return v;
    }

    inline std::uint64_t U64At(std::uintptr_t address)
    {
        std::uint64_t v;
        std::memcpy(&v, reinterpret_cast<const void*>(address), sizeof(v));
        return v;
    }

    inline std::vector<std::uint8_t> BytesAt(std::uintptr_t address, std::size_t count)
    {
        const auto* p = reinterpret_cast<const std::uint8_t*>(address);
        return {p, p + count};
    }
}
