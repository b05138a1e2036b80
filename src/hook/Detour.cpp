// The memory side of the detour layer: trampoline blocks, the entry writes
// under the protect-write-restore bracket and the thread freeze. Planning is
// in Relocate.cpp.
#include "hook/Detour.h"

#include "platform/Platform.h"
#include "platform/Threads.h"

#include <cstring>
#include <span>

namespace Hook
{
    // The results are string literals, so a caller may keep the pointer. A value outside the
    // listed cases falls out of the switch and gives "unknown status".
    const char* StatusText(Status status)
    {
        switch (status)
        {
        case Status::Ok: return "ok";
        case Status::AlreadyInitialized: return "already initialised";
        case Status::NotInitialized: return "not initialised";
        case Status::InvalidArgument: return "null target or detour";
        case Status::AlreadyCreated: return "target already hooked";
        case Status::NotCreated: return "target not hooked";
        case Status::AlreadyEnabled: return "hook already enabled";
        case Status::UndecodableInstruction: return "instruction cannot be decoded";
        case Status::FunctionTooShort: return "function too short to patch";
        case Status::BranchIntoPatch: return "branch into the patched bytes";
        case Status::UnsupportedInstruction: return "instruction cannot be relocated";
        case Status::OutOfReach: return "memory operand out of reach of the trampoline";
        case Status::TrampolineTooLarge: return "trampoline too large";
        case Status::NoMemory: return "no memory for a trampoline";
        case Status::ProtectFailed: return "memory protection cannot be changed";
        }
        return "unknown status";
    }

    namespace
    {
        std::uint64_t Address(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }
    }

    Registry::Registry(Placement placement) : m_Placement(placement) {}

    Status Registry::Initialize()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (m_Initialized)
            return Status::AlreadyInitialized;
        m_Initialized = true;
        return Status::Ok;
    }

    // Compares entry addresses exactly and expects m_Mutex to be held. The pointer it returns
    // leads into m_Entries, so it holds only until the next push_back there.
    Registry::Entry* Registry::Find(const void* target)
    {
        for (Entry& e : m_Entries)
            if (e.target == target)
                return &e;
        return nullptr;
    }

    // Returns the next free slot without claiming it: `used` is only raised by Create() once the
    // plan has succeeded. A refused target therefore leaves the slot free, and the next call can
    // hand it out again.
    std::uint8_t* Registry::FindSlot(std::uint8_t* target, bool near)
    {
        std::vector<Block>& blocks = near ? m_NearBlocks : m_FarBlocks;
        for (Block& b : blocks)
        {
            // A block holds 65536 / 256 = 256 slots. With used at 65280 the last one still fits
            // exactly; at 65536 the block is skipped.
            if (b.used + kSlotSize > kBlockSize)
                continue;
            // A near block was placed for an earlier target, so its reach has to be tested again
            // for this one. The whole block is tested, which covers each slot in it.
            if (near && !NearCandidates::InReach(Address(target), Address(b.base), kBlockSize))
                continue;
            return b.base + b.used;
        }

        void* base = nullptr;
        if (near)
        {
            NearCandidates candidates(Address(target), Platform::AllocationGranularity(), kBlockSize);
            std::uint64_t c = 0;
            // Candidates are tried until one allocation succeeds. A taken range or a failed
            // AllocateAt just moves on to the next, and when they run out base stays null.
            while (!base && candidates.Next(c))
            {
                const auto address = static_cast<std::uintptr_t>(c);
                // Where the system can tell that a range is taken, it is not even tried.
                if (Platform::QueryRegion(address, kBlockSize) == Platform::RegionState::Taken)
                    continue;
                base = Platform::AllocateAt(reinterpret_cast<void*>(address), kBlockSize);
            }
        }
        else
            base = Platform::Allocate(kBlockSize);
        if (!base)
            return nullptr;
        // Fills the block with int3, so that a stray jump into an unused slot or past the moved
        // code traps instead of running leftover bytes.
        std::memset(base, 0xCC, kBlockSize);
        blocks.push_back({static_cast<std::uint8_t*>(base), 0});
        return blocks.back().base;
    }

    // Everything that can be refused is worked out before the slot, the registry or `*original` is
    // changed. The target itself is only read here; its new bytes are kept in the entry until
    // EnableEntries() writes them.
    Status Registry::Create(void* target, void* detour, void** original)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (!m_Initialized)
            return Status::NotInitialized;
        if (!target || !detour)
            return Status::InvalidArgument;
        if (Find(target))
            return Status::AlreadyCreated;

        auto* entry = static_cast<std::uint8_t*>(target);
        bool near = m_Placement == Placement::NearTarget;
        std::uint8_t* slot = near ? FindSlot(entry, true) : nullptr;
        // Only the lack of a near slot leads to the far form. When a plan for a near slot is
        // refused, that status is returned and the far form is not tried.
        if (!slot)
        {
            near = false;
            slot = FindSlot(entry, false);
        }
        if (!slot)
            return Status::NoMemory;

        // The decoder reads no further than the instructions it decodes; the
        // window only bounds it.
        const PatchKind kind = near ? PatchKind::RelativeJump : PatchKind::AbsoluteJump;
        // The moved code starts 16 bytes into the slot in both forms. In the far form no relay is
        // written and those 16 bytes stay int3.
        std::uint8_t* code = slot + kRelaySize;
        const RelocationPlan plan = PlanRelocation(std::span<const std::uint8_t>(entry, kMaxPatchLength),
                                                   Address(entry), Address(code), kind);
        if (plan.status != Status::Ok)
            return plan.status;
        // Leaves 256 - 16 = 240 bytes for the moved code. The bound also keeps the instruction map
        // valid, since it stores trampoline offsets in single bytes, and the second test protects
        // the copy into Entry::patch below.
        if (plan.code.size() > kSlotSize - kRelaySize || plan.patchLength > kMaxPatchLength)
            return Status::TrampolineTooLarge;
        // The near form aims the entry at the relay at the head of the slot, the far form straight
        // at the detour.
        const std::vector<std::uint8_t> patch =
            EncodePatch(kind, Address(entry), near ? Address(slot) : Address(detour), plan.patchLength);
        if (patch.empty())
            return Status::OutOfReach;

        // The slot is ours alone (RWX memory of the layer): plain writes.
        if (near)
        {
            std::vector<std::uint8_t> relay;
            AppendAbsoluteJump(relay, Address(detour));
            std::memcpy(slot, relay.data(), relay.size());
        }
        std::memcpy(code, plan.code.data(), plan.code.size());
        Platform::FlushInstructionCache(slot, kSlotSize);
        // Claims the slot by finding the block whose next free position it is. This must come
        // after the last refusal, or failed calls would use up slots.
        for (Block& b : near ? m_NearBlocks : m_FarBlocks)
            if (slot == b.base + b.used)
                b.used += kSlotSize;

        Entry e;
        e.target = entry;
        e.trampoline = code;
        e.patchLength = plan.patchLength;
        std::memcpy(e.patch, patch.data(), patch.size());
        e.map = plan.map;
        m_Entries.push_back(std::move(e));
        // Handed out before the hook is enabled, so the detour already has a working original when
        // its first call arrives.
        if (original)
            *original = code;
        return Status::Ok;
    }

    Status Registry::Enable(void* target)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        Entry* e = Find(target);
        if (!e)
            return Status::NotCreated;
        if (e->enabled)
            return Status::AlreadyEnabled;
        return EnableEntries(&e, 1);
    }

    // The list is built before EnableEntries() freezes the other threads, because push_back may
    // allocate. The pointers into m_Entries stay valid since the lock keeps Create() from growing
    // the vector.
    Status Registry::EnableAll()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        std::vector<Entry*> pending;
        for (Entry& e : m_Entries)
            if (!e.enabled)
                pending.push_back(&e);
        if (pending.empty())
            return Status::Ok;
        return EnableEntries(pending.data(), pending.size());
    }

    // Looks the address up in the map built by PlanRelocation(). If a 2-byte short jump at offset
    // 4 became a 5-byte jump, the instruction after it has source 6 and trampoline 7, so a thread
    // at start + 6 goes on at trampoline + 7. An address outside the pending entries is returned
    // unchanged.
    std::uintptr_t Registry::MoveOutOfEntries(std::uintptr_t ip, void* context)
    {
        const auto& pending = *static_cast<const Pending*>(context);
        for (std::size_t i = 0; i < pending.count; ++i)
        {
            const Entry& e = *pending.entries[i];
            const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(e.target);
            if (ip < start || ip >= start + e.patchLength)
                continue;
            // A stopped thread sits on an instruction boundary.
            for (const InstructionOffset& o : e.map)
                if (ip == start + o.source)
                    return reinterpret_cast<std::uintptr_t>(e.trampoline) + o.trampoline;
        }
        return ip;
    }

    Status Registry::EnableEntries(Entry* const* entries, std::size_t count)
    {
        Pending pending{entries, count};
        // No allocation from here until the freeze ends.
        Platform::FreezeOtherThreads freeze(&MoveOutOfEntries, &pending);
        for (std::size_t i = 0; i < count; ++i)
        {
            Entry& e = *entries[i];
            std::uint32_t previous = 0;
            // On failure the entries already written in this call stay enabled, and this one and
            // those after it stay pending, so a later EnableAll() takes them up again.
            if (!Platform::Protect(e.target, e.patchLength, Platform::Protection::ReadWriteExecute, &previous))
                return Status::ProtectFailed;
            // Writes the full patchLength, the jump and its int3 filling, so no tail of a
            // half-overwritten instruction is left behind.
            std::memcpy(e.target, e.patch, e.patchLength);
            Platform::RestoreProtection(e.target, e.patchLength, previous);
            Platform::FlushInstructionCache(e.target, e.patchLength);
            e.enabled = true;
        }
        return Status::Ok;
    }

    // The static is built on the first call, which C++ makes safe when several threads arrive
    // together. It uses the default placement, NearTarget.
    Registry& Hooks()
    {
        static Registry registry;
        return registry;
    }

    Status Initialize() { return Hooks().Initialize(); }
    Status Create(void* target, void* detour, void** original) { return Hooks().Create(target, detour, original); }
    Status Enable(void* target) { return Hooks().Enable(target); }
    Status EnableAll() { return Hooks().EnableAll(); }
}
