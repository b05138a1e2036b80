// Function detours: initialise, create a hook, enable it.
//
// Create() decodes the target's first instructions, moves whole instructions
// covering the entry jump into an executable trampoline and hands back that
// trampoline as the "original" entry: calling it runs the moved instructions
// and continues in the target after them. Enable() writes the entry jump.
// Hooks are never removed and their trampolines live as long as the process.
//
// Placement: the trampoline is put in a 64 KB block within +-2 GB of the
// target (blocks are shared by hooks whose targets are near each other); the
// entry then gets a 5-byte E9 jump to a 14-byte absolute jump to the detour
// (the relay) at the head of the trampoline slot. When no block within reach
// can be allocated, the trampoline goes anywhere and the entry gets the
// 14-byte absolute jump straight to the detour, which needs 14 bytes of whole
// instructions before the function ends.
//
// While Enable() rewrites an entry the other threads of the process are held
// (Platform::FreezeOtherThreads); a thread stopped inside the bytes being
// overwritten is moved to the same instruction in the trampoline. A thread
// that will return into those bytes from a call made there, or code elsewhere
// that branches into them, cannot be seen and is not handled.
//
// All operations are thread-safe.
#pragma once

#include "hook/Relocate.h"
#include "hook/Status.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace Hook
{
    class Registry
    {
    public:
        enum class Placement
        {
            NearTarget, // near block first, anywhere when none can be had
            Anywhere,   // always the anywhere form with the 14-byte entry jump
        };

        // Bytes of one trampoline slot: the relay, then the moved code.
        static constexpr std::size_t kSlotSize = 256;
        static constexpr std::size_t kRelaySize = 16;
        static constexpr std::size_t kBlockSize = 0x10000;

        explicit Registry(Placement placement = Placement::NearTarget);
        Registry(const Registry&) = delete;
        Registry& operator=(const Registry&) = delete;
        // Hooks and trampolines stay in place: nothing is released.
        ~Registry() = default;

        // Ok the first time, AlreadyInitialized afterwards.
        Status Initialize();
        // Plans and builds the trampoline for `target`; on Ok `*original`
        // (when given) receives the callable original entry. Nothing is
        // written to the target and `*original` is left alone on refusal.
        Status Create(void* target, void* detour, void** original);
        // Writes the entry jump of a created hook.
        Status Enable(void* target);
        // Enables every created hook not yet enabled, under one freeze.
        // Stops at the first failure and returns it; Ok when none is pending.
        Status EnableAll();

    private:
        struct Block
        {
            std::uint8_t* base = nullptr;
            std::size_t used = 0;
        };

        struct Entry
        {
            std::uint8_t* target = nullptr;
            std::uint8_t* trampoline = nullptr; // the original entry
            std::size_t patchLength = 0;
            std::uint8_t patch[kMaxPatchLength] = {};
            std::vector<InstructionOffset> map;
            bool enabled = false;
        };

        // A free slot in a block within reach of target (near), or in any
        // block (far); allocates a new block when needed. Null when none.
        std::uint8_t* FindSlot(std::uint8_t* target, bool near);
        struct Pending
        {
            Entry* const* entries;
            std::size_t count;
        };
        Status EnableEntries(Entry* const* entries, std::size_t count);
        // The freeze callback: a thread stopped in the entry bytes of a
        // pending hook continues at the same instruction in its trampoline.
        static std::uintptr_t MoveOutOfEntries(std::uintptr_t ip, void* context);
        Entry* Find(const void* target);

        std::mutex m_Mutex;
        Placement m_Placement;
        bool m_Initialized = false;
        std::vector<Block> m_NearBlocks;
        std::vector<Block> m_FarBlocks;
        std::vector<Entry> m_Entries;
    };

    // The process-wide registry used by the plug-in.
    Registry& Hooks();

    Status Initialize();
    Status Create(void* target, void* detour, void** original);
    Status Enable(void* target);
    Status EnableAll();
}
