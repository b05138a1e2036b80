// Our own form of the script extender kit's branch trampoline (its interface
// and its check texts; it sits in the game layer because it writes game
// code): a block of read-write-execute memory placed below the
// game image, within reach of 32-bit displacements from the game's code, that
// hands out the pieces the code patches need:
//
//   - 8-byte destination slots, for 6-byte indirect branches at a game site
//     (FF 25 / FF 15 with a displacement to the slot);
//   - 14-byte absolute jumps, for 5-byte relative jumps at a game site (E9 with
//     a displacement to the absolute jump);
//   - open code allocations (StartAlloc / EndAlloc), into which generated
//     stubs are written in place.
//
// The block is never released: the patches that point into it stay in place
// for the life of the process. Misuse (no block, an allocation left open or
// not open, no room, a site out of 32-bit reach) is reported through
// LogAssertionFailed with the script extender kit's condition texts, which
// ends the process.
#pragma once

#include <cstddef>
#include <cstdint>

namespace SKSE
{
    class BranchTrampoline
    {
    public:
        enum class Branch
        {
            Jump, // FF 25
            Call, // FF 15
        };

        // Size of each of the plug-in's two trampolines.
        static constexpr std::size_t kDefaultSize = 0x10000;
        // The search for a free block walks down from the image base in steps
        // of the allocation granularity and gives up below this distance.
        static constexpr std::uintptr_t kSearchStep = 0x10000;
        static constexpr std::uintptr_t kSearchDistance = 0x78000000;
        static constexpr std::size_t kSlotSize = 8;
        static constexpr std::size_t kIndirectBranchSize = 6;
        static constexpr std::size_t kRelativeJumpSize = 5;

        BranchTrampoline() = default;
        BranchTrampoline(const BranchTrampoline&) = delete;
        BranchTrampoline& operator=(const BranchTrampoline&) = delete;
        // The block stays mapped: code patched to it may still run.
        ~BranchTrampoline();

        // Allocates `size` bytes at the highest free 64 KB-aligned address
        // below `imageBase` that is at most kSearchDistance below it. Every
        // failed attempt logs "trampoline alloc ... failed" (warning); running
        // out of candidates logs "couldn't allocate trampoline, no free space
        // before image" (error) and returns false. Candidates overlapping the
        // block of another live trampoline are known to be taken and are
        // passed over without an attempt (the code trampoline, created second,
        // would otherwise always warn about the branch trampoline's block).
        // A trampoline that already has its block keeps it and returns true:
        // one block per trampoline.
        bool Create(std::size_t size, std::uintptr_t imageBase);
        // The same below the process's main executable.
        bool Create(std::size_t size);

        bool Valid() const { return m_Base != nullptr; }
        std::uintptr_t Base() const { return reinterpret_cast<std::uintptr_t>(m_Base); }
        std::size_t Size() const { return m_Size; }
        // Bytes handed out so far and bytes still free.
        std::size_t Used() const { return m_Allocated; }
        std::size_t Remain() const { return m_Size - m_Allocated; }

        // Opens a code allocation and returns its start (base + bytes handed
        // out). Requires a block and no open allocation.
        void* StartAlloc();
        // Closes the open allocation at `end`, handing out the bytes between
        // its start and `end`. Requires an open allocation that fits.
        void EndAlloc(const void* end);

        // Hands out `size` bytes; null when fewer are free. Requires a block
        // and no open code allocation (which the bytes would overlap).
        void* Allocate(std::size_t size);

        // Stores `destination` in a new 8-byte slot and writes at `site` the
        // 6-byte jump or call through that slot.
        void WriteIndirectBranch(std::uintptr_t site, std::uintptr_t destination, Branch kind);
        // Writes a 14-byte absolute jump to `destination` into the trampoline
        // and at `site` the 5-byte relative jump to it.
        void WriteRelativeJump(std::uintptr_t site, std::uintptr_t destination);

    private:
        std::uint8_t* m_Base = nullptr;
        std::size_t m_Size = 0;
        std::size_t m_Allocated = 0;
        std::uint8_t* m_CurAlloc = nullptr; // start of the open code allocation
    };

    // The plug-in's two trampolines, created by Patch::SkyrimSE(): the branch
    // trampoline (slots and absolute jumps) first, then the code trampoline
    // (the generated stubs, one after the other). Process-wide, never freed.
    BranchTrampoline& BranchTrampolineInstance();
    BranchTrampoline& CodeTrampolineInstance();
}
