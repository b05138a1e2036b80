// Relocation planning for function detours: pure code that, given the bytes
// at a function entry and the addresses involved, works out the trampoline
// (the entry's first whole instructions, moved, then a jump back to the rest
// of the function) and the bytes that replace the entry. Nothing here reads or
// writes memory other than the byte span it is handed.
//
// Addresses are user-space x64 addresses (below 2^63), handled as unsigned
// 64-bit values so that the planner can be tested with any layout.
#pragma once

#include "hook/Status.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace Hook
{
    // How the function entry is redirected.
    enum class PatchKind
    {
        // E9 rel32 (5 bytes) to a relay next to the trampoline; needs the
        // trampoline within +-2 GB of the target.
        RelativeJump,
        // FF 25 00000000 + absolute address (14 bytes) straight to the
        // detour; used when no trampoline memory near the target can be had.
        AbsoluteJump,
    };

    inline constexpr std::size_t kRelativeJumpSize = 5;
    inline constexpr std::size_t kAbsoluteJumpSize = 14; // FF 25 00000000, then 8 address bytes
    inline constexpr std::size_t kAbsoluteCallSize = 16; // FF 15 02000000, EB 08, then 8 address bytes
    inline constexpr std::size_t kMaxInstructionSize = 15;
    // The longest run of whole instructions an entry patch can replace.
    inline constexpr std::size_t kMaxPatchLength = kAbsoluteJumpSize + kMaxInstructionSize - 1;

    constexpr std::size_t PatchSize(PatchKind kind)
    {
        return kind == PatchKind::RelativeJump ? kRelativeJumpSize : kAbsoluteJumpSize;
    }

    // Where one copied instruction starts, in the target and in the trampoline.
    struct InstructionOffset
    {
        std::uint8_t source = 0;
        std::uint8_t trampoline = 0;
    };

    struct RelocationPlan
    {
        Status status = Status::Ok;
        // Trampoline code, valid only at the trampoline address it was planned for.
        std::vector<std::uint8_t> code;
        // Bytes of the target covered by the copied instructions (>= PatchSize).
        std::size_t patchLength = 0;
        // One entry per copied instruction, in order.
        std::vector<InstructionOffset> map;
    };

    // Plans the trampoline for the function at `target` whose first bytes are
    // `code` (the span may extend past the function; only whole instructions
    // up to the patch size are decoded), to be placed at `trampoline`, for an
    // entry patch of `kind`. On refusal `status` says why and the rest is empty.
    RelocationPlan PlanRelocation(std::span<const std::uint8_t> code, std::uint64_t target,
                                  std::uint64_t trampoline, PatchKind kind);

    // The bytes written over the target's first `patchLength` bytes: the jump
    // of `kind` to `destination`, then int3 filler. For a relative jump the
    // destination must lie within rel32 reach of target + 5; when it does not,
    // or `patchLength` is shorter than the jump, the result is empty.
    std::vector<std::uint8_t> EncodePatch(PatchKind kind, std::uint64_t target, std::uint64_t destination,
                                          std::size_t patchLength);

    // Appends FF 25 00000000 + destination.
    void AppendAbsoluteJump(std::vector<std::uint8_t>& out, std::uint64_t destination);

    // True when `to` is reachable by a rel32 measured from `next` (the address
    // after the instruction holding the displacement).
    bool FitsRel32(std::uint64_t next, std::uint64_t to);

    // Trampoline blocks near a target: candidate block bases, aligned to the
    // allocation granularity, whose whole block lies within kNearReach of the
    // target on either side, nearest first (the block holding the target,
    // then alternately one step below and one above). Candidates never go
    // below one granularity (the null region) nor past kUserSpaceTop.
    class NearCandidates
    {
    public:
        // A little under 2 GB: leaves room for the rel32 of E9 at target + 5
        // and for RIP-relative data a short way beyond the target.
        static constexpr std::uint64_t kNearReach = 0x7FF00000;
        static constexpr std::uint64_t kUserSpaceTop = 0x7FFFFFFF0000;

        NearCandidates(std::uint64_t target, std::uint64_t granularity, std::uint64_t blockSize);
        // The next candidate; false when every candidate was handed out.
        bool Next(std::uint64_t& candidate);

        // True when a block [base, base + blockSize) lies within reach of target.
        static bool InReach(std::uint64_t target, std::uint64_t base, std::uint64_t blockSize);

    private:
        std::uint64_t m_Step = 0;
        std::uint64_t m_Low = 0;  // lowest allowed base
        std::uint64_t m_High = 0; // highest allowed base
        std::uint64_t m_Start = 0;
        std::uint64_t m_BelowSteps = 0; // steps below m_Start tried so far
        std::uint64_t m_AboveSteps = 0; // steps above m_Start tried so far
        bool m_Empty = true;
        bool m_StartDone = false;
        bool m_TakeBelow = true;
        bool m_BelowDone = false;
        bool m_AboveDone = false;
    };
}
