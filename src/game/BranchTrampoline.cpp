/*
 * Carves pieces out of one executable block placed below the game image and writes branches at
 * game sites that lead to them. Create has to succeed first; after that, Allocate and the
 * StartAlloc/EndAlloc pair advance one shared offset, and an open code allocation shuts out
 * further requests until it is closed. The two writers fill their piece before they rewrite the
 * site, so a branch leads to finished contents. A process-wide, locked list of live blocks lets
 * several trampolines search the same address range without trying each other's memory.
 */
#include "game/BranchTrampoline.h"

#include "base/Log.h"
#include "game/CodePatch.h"
#include "platform/Platform.h"

#include <cinttypes>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

// The kit's checks: the condition texts are the ones its reports have always
// carried, so a log reader can tell them apart.
#define TRAMPOLINE_CHECK(condition, text) \
    ((condition) ? (void)0 : LogAssertionFailed(__FILE__, __LINE__, text))

namespace SKSE
{
    namespace
    {
        constexpr const char* kDisplacementCheck = "(trampolineDispl >= _I32_MIN) && (trampolineDispl <= _I32_MAX)";

        // A near branch holds a signed 32-bit distance, so the 64-bit difference is tested before
        // it is narrowed; a cast without the test could silently send the branch elsewhere.
        bool FitsRel32(std::int64_t displacement)
        {
            return displacement >= INT32_MIN && displacement <= INT32_MAX;
        }

        // The blocks of the trampolines that exist, so that a search does not
        // try (and warn about) an address the process itself holds.
        class LiveBlocks
        {
        public:
            // Allocated once and deliberately not deleted: a static trampoline may be destroyed
            // after other statics, and its Remove still needs the list and its mutex.
            static LiveBlocks& Instance()
            {
                static LiveBlocks* blocks = new LiveBlocks; // used by destructors at exit
                return *blocks;
            }
            void Add(std::uintptr_t base, std::size_t size)
            {
                std::lock_guard<std::mutex> guard(m_Lock);
                m_Blocks.emplace_back(base, size);
            }
            void Remove(std::uintptr_t base)
            {
                std::lock_guard<std::mutex> guard(m_Lock);
                for (auto it = m_Blocks.begin(); it != m_Blocks.end(); ++it)
                {
                    if (it->first == base)
                    {
                        // Erasing invalidates the iterator, so the search must end here. One entry
                        // is enough, since a trampoline adds its block only once.
                        m_Blocks.erase(it);
                        return;
                    }
                }
            }
            bool Overlaps(std::uintptr_t address, std::size_t size)
            {
                std::lock_guard<std::mutex> guard(m_Lock);
                // Both ranges are half-open, so neighbours do not collide: with a block at
                // 0x13FFF0000 of size 0x10000, a candidate at 0x13FFE0000 of the same size ends
                // exactly where the block begins and is accepted.
                for (const auto& [base, length] : m_Blocks)
                    if (address < base + length && base < address + size)
                        return true;
                return false;
            }

        private:
            std::mutex m_Lock;
            std::vector<std::pair<std::uintptr_t, std::size_t>> m_Blocks;
        };
    }

    BranchTrampoline::~BranchTrampoline()
    {
        // Only the record goes away. A later search then learns from the region query, not from
        // this list, that the address is taken.
        if (m_Base)
            LiveBlocks::Instance().Remove(Base());
    }

    bool BranchTrampoline::Create(std::size_t size, std::uintptr_t imageBase)
    {
        if (m_Base)
            return true;
        if (size == 0)
            return false;

        // Clamped at zero so that a low image base does not wrap to a huge limit. With an image at
        // 0x140000000 the limit is 0xC8000000; the distance stays 0x8000000 short of 2 GB, which
        // leaves reach for code that lies well inside the image.
        const std::uintptr_t lowest = imageBase >= kSearchDistance ? imageBase - kSearchDistance : 0;
        bool haveCandidate = imageBase >= size;
        // Size is subtracted before rounding down, so the whole block ends at or below the image
        // base. An image at 0x140000000 and a size of 0x10000 give 0x13FFF0000 as the first
        // candidate.
        std::uintptr_t address = haveCandidate ? (imageBase - size) & ~(kSearchStep - 1) : 0;
        while (haveCandidate && address >= lowest && address != 0)
        {
            if (LiveBlocks::Instance().Overlaps(address, size))
            {
                // Tested before the subtraction because the address is unsigned: below one step it
                // would wrap to the top of the address space, and the flag ends the loop instead.
                haveCandidate = address >= kSearchStep;
                address -= kSearchStep;
                continue;
            }
            const Platform::RegionState region = Platform::QueryRegion(address, size);
            // A failed query says nothing about the region, so the search stops here, unlike a
            // taken region, which just moves it one step down.
            if (region == Platform::RegionState::QueryFailed)
            {
                Log::Write(Log::kLevelError, "VirtualQuery failed: %08X", static_cast<unsigned>(Platform::LastError()));
                return false;
            }
            if (region == Platform::RegionState::Taken)
            {
                // Someone else's memory: passed over without a word, as the kit does.
                haveCandidate = address >= kSearchStep;
                address -= kSearchStep;
                continue;
            }
            if (void* block = Platform::AllocateAt(reinterpret_cast<void*>(address), size))
            {
                m_Base = static_cast<std::uint8_t*>(block);
                m_Size = size;
                m_Allocated = 0;
                m_CurAlloc = nullptr;
                LiveBlocks::Instance().Add(Base(), size);
                return true;
            }
            // The region looked free but could not be allocated, for instance because another
            // thread took it in between. The search goes on with the next lower candidate.
            Log::Write(Log::kLevelWarning, "trampoline alloc %016" PRIX64 "x%016" PRIX64 " failed (%08X)",
                       static_cast<std::uint64_t>(address), static_cast<std::uint64_t>(size),
                       static_cast<unsigned>(Platform::LastError()));
            haveCandidate = address >= kSearchStep;
            address -= kSearchStep;
        }
        Log::Write(Log::kLevelError, "couldn't allocate trampoline, no free space before image");
        return false;
    }

    bool BranchTrampoline::Create(std::size_t size) { return Create(size, Platform::MainModule().base); }

    // Reserves nothing yet: the offset moves only in EndAlloc, when the length of the generated
    // code is known. The caller must keep within Remain() while writing, as the length is checked
    // only afterwards.
    void* BranchTrampoline::StartAlloc()
    {
        TRAMPOLINE_CHECK(m_Base, "m_base");
        TRAMPOLINE_CHECK(!m_CurAlloc, "!m_curAlloc");
        m_CurAlloc = m_Base + m_Allocated;
        return m_CurAlloc;
    }

    void BranchTrampoline::EndAlloc(const void* end)
    {
        TRAMPOLINE_CHECK(m_CurAlloc, "m_curAlloc");
        // An end before the start wraps to a huge length and fails the same check.
        const std::size_t len = static_cast<std::size_t>(static_cast<const std::uint8_t*>(end) - m_CurAlloc);
        TRAMPOLINE_CHECK(len <= Remain(), "len <= Remain()");
        // Code written from offset 0x100 up to 0x130 moves the offset by 0x30, and the next piece
        // begins right behind it. An end equal to the start hands out nothing.
        m_Allocated += len;
        m_CurAlloc = nullptr;
    }

    void* BranchTrampoline::Allocate(std::size_t size)
    {
        TRAMPOLINE_CHECK(m_Base, "m_base");
        TRAMPOLINE_CHECK(!m_CurAlloc, "!m_curAlloc");
        // Compared with the remaining space instead of adding to the offset, so a huge size cannot
        // overflow past the test. Pieces are packed without padding: an 8-byte slot followed by a
        // 14-byte jump leaves the offset at 22.
        if (size > Remain())
            return nullptr;
        void* result = m_Base + m_Allocated;
        m_Allocated += size;
        return result;
    }

    void BranchTrampoline::WriteIndirectBranch(std::uintptr_t site, std::uintptr_t destination, Branch kind)
    {
        void* result = Allocate(kSlotSize);
        TRAMPOLINE_CHECK(result, "result");
        const std::uint64_t value = destination;
        std::memcpy(result, &value, sizeof(value));

        const auto slot = reinterpret_cast<std::uintptr_t>(result);
        // The processor counts from the end of the 6-byte instruction. A site at 0x140001000 and a
        // slot at 0x13FFF0000 give -0x11006, stored as FA EF FE FF after the two opcode bytes.
        const auto trampolineDispl = static_cast<std::int64_t>(slot - (site + kIndirectBranchSize));
        TRAMPOLINE_CHECK(FitsRel32(trampolineDispl), kDisplacementCheck);

        std::uint8_t bytes[kIndirectBranchSize] = {0xFF, static_cast<std::uint8_t>(kind == Branch::Jump ? 0x25 : 0x15)};
        const auto rel32 = static_cast<std::int32_t>(trampolineDispl);
        std::memcpy(bytes + 2, &rel32, sizeof(rel32));
        Patch::WriteCodeBytes(site, std::span<const std::uint8_t>(bytes, sizeof(bytes)));
    }

    void BranchTrampoline::WriteRelativeJump(std::uintptr_t site, std::uintptr_t destination)
    {
        void* result = Allocate(Patch::kAbsoluteJumpSize);
        TRAMPOLINE_CHECK(result, "result");
        // The jump must be complete before the site is changed, since a thread may run through the
        // site as soon as it is patched.
        Patch::EmitAbsoluteJump(result, destination);

        const auto jump = reinterpret_cast<std::uintptr_t>(result);
        // Counted from the end of the 5-byte jump, so the addresses used for the slot example give
        // -0x11005 here.
        const auto trampolineDispl = static_cast<std::int64_t>(jump - (site + kRelativeJumpSize));
        TRAMPOLINE_CHECK(FitsRel32(trampolineDispl), kDisplacementCheck);

        std::uint8_t bytes[kRelativeJumpSize] = {0xE9};
        const auto rel32 = static_cast<std::int32_t>(trampolineDispl);
        std::memcpy(bytes + 1, &rel32, sizeof(rel32));
        Patch::WriteCodeBytes(site, std::span<const std::uint8_t>(bytes, sizeof(bytes)));
    }

    // Each accessor has its own static object, built on first use and without a block until
    // Create. Keeping them apart lets a stub stay open in the code trampoline while slots are
    // taken from this one.
    BranchTrampoline& BranchTrampolineInstance()
    {
        static BranchTrampoline trampoline;
        return trampoline;
    }

    BranchTrampoline& CodeTrampolineInstance()
    {
        static BranchTrampoline trampoline;
        return trampoline;
    }
}
