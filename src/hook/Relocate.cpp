// Relocation planning on the Zydis decoder. Only ZydisDecoderDecodeInstruction
// is used, in minimal mode: the Windows build compiles Zydis with
// ZYDIS_MINIMAL_MODE, and the native build switches the same mode on, so both
// see the same decoded fields (length, mnemonic, opcode, ModRM, displacement
// and immediates with their offsets).
#include "hook/Relocate.h"

#include <Zydis/Decoder.h>

#include <cstring>
#include <limits>

namespace Hook
{
    namespace
    {
        constexpr std::uint8_t kInt3 = 0xCC;

        // Writes the lowest byte first, the order x86 expects for displacements: 0x12345678
        // becomes 78 56 34 12.
        void AppendU32(std::vector<std::uint8_t>& out, std::uint32_t v)
        {
            for (int i = 0; i < 4; ++i)
                out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        }

        void AppendU64(std::vector<std::uint8_t>& out, std::uint64_t v)
        {
            for (int i = 0; i < 8; ++i)
                out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        }

        // Subtracts as unsigned and then reads the result as signed, so backward distances come
        // out negative: next 0x1005 and to 0x1000 give -5.
        std::int64_t Distance(std::uint64_t next, std::uint64_t to)
        {
            return static_cast<std::int64_t>(to - next);
        }

        // Keeps only the low 32 bits, so callers must have checked the same pair of addresses with
        // FitsRel32() first.
        std::uint32_t Rel32(std::uint64_t next, std::uint64_t to)
        {
            return static_cast<std::uint32_t>(static_cast<std::int32_t>(Distance(next, to)));
        }

        // What a copied instruction means for relocation.
        enum class Kind
        {
            Plain,       // position independent: copied as is
            RipRelative, // ModRM memory operand [rip + disp32]: displacement re-based
            Jump,        // EB rel8 / E9 rel32
            Call,        // E8 rel32
            CondJump,    // 7x rel8 / 0F 8x rel32
            Unsupported, // relative forms we do not move (LOOPcc, JrCXZ, XBEGIN, ...)
        };

        // Offsets here are relative to the start of the target, except dispOffset, which counts
        // from the start of the instruction. branchTo is an absolute address, so it stays right
        // wherever the instruction is moved.
        struct Decoded
        {
            std::size_t offset = 0;
            std::size_t length = 0;
            Kind kind = Kind::Plain;
            bool endsFlow = false;  // control never falls through to the next instruction
            bool isPadding = false; // int3 / ud2: the function ended before it
            std::uint64_t branchTo = 0;   // Jump, Call, CondJump
            std::uint8_t condition = 0;   // CondJump: the low nibble of the opcode
            std::size_t dispOffset = 0;   // RipRelative
            std::int64_t disp = 0;        // RipRelative
        };

        // Lists just the jumps whose condition is the low nibble of the opcode, which is what the
        // re-encoding in PlanRelocation() relies on. JRCXZ and LOOP have no such nibble and no
        // rel32 form.
        bool IsConditionalJump(ZydisMnemonic m)
        {
            switch (m)
            {
            case ZYDIS_MNEMONIC_JO: case ZYDIS_MNEMONIC_JNO:
            case ZYDIS_MNEMONIC_JB: case ZYDIS_MNEMONIC_JNB:
            case ZYDIS_MNEMONIC_JZ: case ZYDIS_MNEMONIC_JNZ:
            case ZYDIS_MNEMONIC_JBE: case ZYDIS_MNEMONIC_JNBE:
            case ZYDIS_MNEMONIC_JS: case ZYDIS_MNEMONIC_JNS:
            case ZYDIS_MNEMONIC_JP: case ZYDIS_MNEMONIC_JNP:
            case ZYDIS_MNEMONIC_JL: case ZYDIS_MNEMONIC_JNL:
            case ZYDIS_MNEMONIC_JLE: case ZYDIS_MNEMONIC_JNLE:
                return true;
            default:
                return false;
            }
        }

        // Settles flow first and the kind second, as the two are independent: an indirect jmp [rip
        // + disp32] ends the flow and is also RipRelative, while a ret ends it and stays Plain.
        Decoded Classify(const ZydisDecodedInstruction& ins, std::size_t offset, std::uint64_t target)
        {
            Decoded d;
            d.offset = offset;
            d.length = ins.length;
            // Relative operands count from the end of the instruction, at its original address and
            // not in the trampoline.
            const std::uint64_t next = target + offset + ins.length;

            switch (ins.mnemonic)
            {
            case ZYDIS_MNEMONIC_RET:
            case ZYDIS_MNEMONIC_JMP:
                d.endsFlow = true;
                break;
            case ZYDIS_MNEMONIC_INT3:
            case ZYDIS_MNEMONIC_UD2:
                d.endsFlow = true;
                d.isPadding = true;
                break;
            default:
                break;
            }

            const bool relativeImmediate = ins.raw.imm[0].is_relative || ins.raw.imm[1].is_relative;
            if (relativeImmediate)
            {
                const auto& imm = ins.raw.imm[0];
                const bool legacy = ins.encoding == ZYDIS_INSTRUCTION_ENCODING_LEGACY;
                const bool sizeOk = imm.is_relative && (imm.size == 8 || imm.size == 32);
                // For EB 05 at offset 0 next is target + 2, so the branch goes to target + 7.
                d.branchTo = next + static_cast<std::uint64_t>(imm.value.s);
                if (!legacy || !sizeOk || ins.address_width != 64)
                    d.kind = Kind::Unsupported;
                else if (ins.mnemonic == ZYDIS_MNEMONIC_JMP)
                    d.kind = Kind::Jump;
                else if (ins.mnemonic == ZYDIS_MNEMONIC_CALL && imm.size == 32)
                    d.kind = Kind::Call;
                else if (IsConditionalJump(ins.mnemonic))
                {
                    d.kind = Kind::CondJump;
                    // The short and long forms share this nibble: 74 and 0F 84 both give 4, the
                    // condition for "zero".
                    d.condition = static_cast<std::uint8_t>(ins.opcode & 0x0F);
                }
                else
                    d.kind = Kind::Unsupported; // LOOP, LOOPE, LOOPNE, JRCXZ, JECXZ, XBEGIN
                return d;
            }

            const bool hasModrm = (ins.attributes & ZYDIS_ATTRIB_HAS_MODRM) != 0;
            // In 64-bit mode mod 0 with rm 5 means an address relative to the next instruction
            // instead of one based on a register.
            if (hasModrm && ins.raw.modrm.mod == 0 && ins.raw.modrm.rm == 5 && ins.raw.disp.size == 32)
            {
                // [rip + disp32]; with an address-size prefix it would be
                // [eip + disp32], whose result is cut to 32 bits: not moved.
                if (ins.address_width != 64)
                {
                    d.kind = Kind::Unsupported;
                    return d;
                }
                d.kind = Kind::RipRelative;
                d.dispOffset = ins.raw.disp.offset;
                d.disp = ins.raw.disp.value;
            }
            return d;
        }

        // Emits a jump to `to` at `at`: E9 rel32 when it reaches, else the
        // 14-byte absolute jump.
        void EmitJump(std::vector<std::uint8_t>& out, std::uint64_t at, std::uint64_t to)
        {
            // The rel32 counts from the end of the 5-byte jump, hence at + 5.
            if (FitsRel32(at + 5, to))
            {
                out.push_back(0xE9);
                AppendU32(out, Rel32(at + 5, to));
            }
            else
                AppendAbsoluteJump(out, to);
        }
    }

    // Both ends of the signed 32-bit range count as reachable. `next` is the address after the
    // branch, not that of the branch itself.
    bool FitsRel32(std::uint64_t next, std::uint64_t to)
    {
        const std::int64_t d = Distance(next, to);
        return d >= std::numeric_limits<std::int32_t>::min() && d <= std::numeric_limits<std::int32_t>::max();
    }

    void AppendAbsoluteJump(std::vector<std::uint8_t>& out, std::uint64_t destination)
    {
        // FF 25 with a zero displacement is jmp [rip+0]: it reads its destination from the 8 bytes
        // right behind it. The 14 bytes change no register or flag, so arguments reach the
        // destination untouched.
        out.insert(out.end(), {0xFF, 0x25, 0x00, 0x00, 0x00, 0x00});
        AppendU64(out, destination);
    }

    // `code` holds the target's bytes, while `target` and `trampoline` are only used as numbers
    // for the distances. The moved code is built in a vector, but it is valid only at the given
    // trampoline address; copying it elsewhere would break its relative operands.
    RelocationPlan PlanRelocation(std::span<const std::uint8_t> code, std::uint64_t target,
                                  std::uint64_t trampoline, PatchKind kind)
    {
        RelocationPlan plan;
        // Resets the whole plan, so a refusal halfway through the move returns no partial code or
        // map.
        auto refuse = [&plan](Status s) {
            plan = RelocationPlan{};
            plan.status = s;
            return plan;
        };

        ZydisDecoder decoder;
        if (ZYAN_FAILED(ZydisDecoderInit(&decoder, ZYDIS_MACHINE_MODE_LONG_64, ZYDIS_STACK_WIDTH_64)))
            return refuse(Status::UndecodableInstruction);
        ZydisDecoderEnableMode(&decoder, ZYDIS_DECODER_MODE_MINIMAL, ZYAN_TRUE);

        // 1. Decode whole instructions until the entry patch fits.
        const std::size_t need = PatchSize(kind);
        std::vector<Decoded> copied;
        std::size_t offset = 0;
        // Instructions cannot be split, so the patch may grow past the jump. With lengths 1, 3 and
        // 4 and a need of 5, the loop stops at 8 and all three are moved.
        while (offset < need)
        {
            // Checked before the subtraction below, so the decoder is not handed an empty window.
            if (offset >= code.size())
                return refuse(Status::UndecodableInstruction);
            ZydisDecodedInstruction ins;
            const std::size_t window = std::min(code.size() - offset, kMaxInstructionSize);
            if (ZYAN_FAILED(ZydisDecoderDecodeInstruction(&decoder, nullptr, code.data() + offset, window, &ins)))
                return refuse(Status::UndecodableInstruction);
            const Decoded d = Classify(ins, offset, target);
            // Padding counts only when it is met before the patch fits; bytes after that are not
            // decoded.
            if (d.isPadding)
                return refuse(Status::FunctionTooShort);
            offset += d.length;
            // What follows a ret or jmp may belong to another function. Ending exactly at the
            // limit is fine: a function that is a single 5-byte jmp can take the 5-byte patch but
            // not the 14-byte one.
            if (d.endsFlow && offset < need)
                return refuse(Status::FunctionTooShort);
            copied.push_back(d);
        }
        const std::size_t patchLength = offset;

        // 2. Move them, one after the other.
        plan.patchLength = patchLength;
        std::vector<std::uint8_t>& out = plan.code;
        for (const Decoded& d : copied)
        {
            // The address this instruction will run at. Moved instructions may change size, so it
            // follows from the bytes emitted so far and not from d.offset.
            const std::uint64_t at = trampoline + out.size();
            const std::uint8_t* src = code.data() + d.offset;
            // Recorded before anything is emitted, so both offsets name the start of the same
            // instruction.
            plan.map.push_back({static_cast<std::uint8_t>(d.offset), static_cast<std::uint8_t>(out.size())});

            if (d.kind == Kind::Jump || d.kind == Kind::Call || d.kind == Kind::CondJump)
            {
                // A branch into the bytes being overwritten would land in the
                // middle of the new jump.
                if (d.branchTo >= target && d.branchTo < target + patchLength)
                    return refuse(Status::BranchIntoPatch);
            }

            switch (d.kind)
            {
            case Kind::Plain:
                out.insert(out.end(), src, src + d.length);
                break;
            case Kind::RipRelative: {
                // With the target at 0x10000, offset 4, length 7 and disp 0x100, the operand is at
                // 0x1010B. Moved to 0x20004, the instruction ends at 0x2000B, and the new
                // displacement is -0xFF00.
                const std::uint64_t referenced = target + d.offset + d.length + static_cast<std::uint64_t>(d.disp);
                const std::uint64_t newNext = at + d.length;
                if (!FitsRel32(newNext, referenced))
                    return refuse(Status::OutOfReach);
                const std::size_t start = out.size();
                out.insert(out.end(), src, src + d.length);
                const std::uint32_t disp = Rel32(newNext, referenced);
                // Only the displacement changes. The length stays the same, so an immediate behind
                // it keeps its place and newNext stays right.
                std::memcpy(out.data() + start + d.dispOffset, &disp, sizeof(disp));
                break;
            }
            case Kind::Jump:
                // A 2-byte short jump is not kept: it becomes 5 or 14 bytes, because its rel8
                // would hardly reach back from the trampoline.
                EmitJump(out, at, d.branchTo);
                break;
            case Kind::Call:
                // The return address pushed by the moved call lies in the trampoline, so the
                // callee comes back to the next moved instruction.
                if (FitsRel32(at + 5, d.branchTo))
                {
                    out.push_back(0xE8);
                    AppendU32(out, Rel32(at + 5, d.branchTo));
                }
                else
                {
                    // call [rip+2]; jmp +8; dq destination. The callee
                    // returns to the short jump, which skips the address.
                    out.insert(out.end(), {0xFF, 0x15, 0x02, 0x00, 0x00, 0x00, 0xEB, 0x08});
                    AppendU64(out, d.branchTo);
                }
                break;
            case Kind::CondJump:
                // The long form is 6 bytes, two of opcode and four of displacement, hence at + 6.
                if (FitsRel32(at + 6, d.branchTo))
                {
                    out.push_back(0x0F);
                    out.push_back(static_cast<std::uint8_t>(0x80 | d.condition));
                    AppendU32(out, Rel32(at + 6, d.branchTo));
                }
                else
                {
                    // The opposite condition skips the absolute jump.
                    out.push_back(static_cast<std::uint8_t>(0x70 | (d.condition ^ 1)));
                    out.push_back(static_cast<std::uint8_t>(kAbsoluteJumpSize));
                    AppendAbsoluteJump(out, d.branchTo);
                }
                break;
            case Kind::Unsupported:
                return refuse(Status::UnsupportedInstruction);
            }
        }

        // 3. Continue in the function after the overwritten bytes, unless the
        // last copied instruction never falls through.
        if (!copied.back().endsFlow)
            EmitJump(out, trampoline + out.size(), target + patchLength);
        return plan;
    }

    // An empty result means no patch could be made, either because patchLength is too small or
    // because the destination is out of rel32 reach. Otherwise the result is exactly patchLength
    // bytes long, which Create() and EnableEntries() count on when copying.
    std::vector<std::uint8_t> EncodePatch(PatchKind kind, std::uint64_t target, std::uint64_t destination,
                                          std::size_t patchLength)
    {
        std::vector<std::uint8_t> out;
        if (patchLength < PatchSize(kind))
            return out;
        if (kind == PatchKind::RelativeJump)
        {
            if (!FitsRel32(target + 5, destination))
                return out;
            out.push_back(0xE9);
            AppendU32(out, Rel32(target + 5, destination));
        }
        else
            AppendAbsoluteJump(out, destination);
        // Fills what is left of the last overwritten instruction: a 5-byte jump in an 8-byte patch
        // is followed by three int3.
        out.resize(patchLength, kInt3);
        return out;
    }

    // ---- near trampoline blocks ----------------------------------------------

    NearCandidates::NearCandidates(std::uint64_t target, std::uint64_t granularity, std::uint64_t blockSize)
    {
        // A zero granularity would divide by zero below.
        if (granularity == 0 || blockSize == 0 || blockSize > kNearReach)
            return;
        m_Step = granularity;
        // Subtracts only when the result stays above the granularity, so it cannot wrap, and
        // address 0 is never a candidate. The upper bound is guarded in the same way.
        const std::uint64_t lowest = target > kNearReach + granularity ? target - kNearReach : granularity;
        const std::uint64_t top = target < kUserSpaceTop - kNearReach ? target + kNearReach : kUserSpaceTop;
        if (top < blockSize)
            return;
        // The low bound is rounded up and the high one down, so rounding cannot leave the reach.
        // With granularity and block size 0x10000, a top of 0x95000 gives 0x80000, and that block
        // ends at 0x90000.
        m_Low = (lowest + granularity - 1) / granularity * granularity;
        m_High = (top - blockSize) / granularity * granularity;
        m_Start = target / granularity * granularity;
        m_Empty = m_Low > m_High;
    }

    // Measures to the far edge of the block on whichever side it lies, so a block that starts in
    // reach but ends beyond it is rejected. A block whose end would wrap past the top of the
    // address space is refused first.
    bool NearCandidates::InReach(std::uint64_t target, std::uint64_t base, std::uint64_t blockSize)
    {
        if (base + blockSize < base)
            return false;
        const std::uint64_t end = base + blockSize;
        const bool lowOk = base >= target || target - base <= kNearReach;
        const bool highOk = end <= target || end - target <= kNearReach;
        return lowOk && highOk;
    }

    // Gives the target's own granule first, if allowed, and then steps outwards, alternating
    // between the two sides, so near addresses come before distant ones. The position is kept in
    // the object; once it returns false it goes on doing so.
    bool NearCandidates::Next(std::uint64_t& candidate)
    {
        if (m_Empty)
            return false;
        if (!m_StartDone)
        {
            m_StartDone = true;
            if (m_Start >= m_Low && m_Start <= m_High)
            {
                candidate = m_Start;
                return true;
            }
        }
        while (!(m_BelowDone && m_AboveDone))
        {
            // The sides take turns until one is used up; after that the other gets each turn.
            const bool below = !m_BelowDone && (m_TakeBelow || m_AboveDone);
            m_TakeBelow = !m_TakeBelow;
            if (below)
            {
                const std::uint64_t k = ++m_BelowSteps;
                // Counts the steps that fit before subtracting, so the address cannot wrap below
                // zero. From 0x50000 down to 0x20000 in steps of 0x10000 there are three, and k =
                // 4 closes this side.
                if (m_Start < m_Low || (m_Start - m_Low) / m_Step < k)
                {
                    m_BelowDone = true;
                    continue;
                }
                const std::uint64_t c = m_Start - k * m_Step;
                if (c > m_High)
                    continue; // target above the allowed range: walk down into it
                candidate = c;
                return true;
            }
            const std::uint64_t k = ++m_AboveSteps;
            // The mirror of the test below the start. A start above m_High closes this side at
            // once and leaves the downward walk to find the range.
            if (m_Start > m_High || (m_High - m_Start) / m_Step < k)
            {
                m_AboveDone = true;
                continue;
            }
            const std::uint64_t c = m_Start + k * m_Step;
            if (c < m_Low)
                continue; // target below the allowed range: walk up into it
            candidate = c;
            return true;
        }
        return false;
    }
}
