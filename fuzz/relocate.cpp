// The detour layer's relocation, on random instruction streams at random
// addresses, with the trampoline near the target, far from it or at the
// edge of a rel32's reach, for both entry patches. The planner either
// refuses with a reason, or builds a trampoline that does what the moved
// instructions did. Checked with Zydis in full decoding mode (the planner
// uses the minimal mode), instruction by instruction:
//   - the moved instructions are whole, cover at least the patch and are
//     mapped in order;
//   - one without a relative operand is copied byte for byte;
//   - one with a [rip + disp32] operand keeps its bytes but the displacement,
//     and reaches the same absolute address from its new place;
//   - a relative jump, call or conditional jump reaches the same target, as a
//     rel32 form or as the absolute forms (jmp [rip+0]; call [rip+2] with a
//     short jump over the address; the opposite condition over an absolute
//     jump), with the same condition;
//   - the trampoline ends with a jump back to the first byte after the patch,
//     unless the last moved instruction is a return or a jump.
// A refusal names its cause: undecodable bytes that the full decoder cannot
// decode either, padding or an early end before the patch fits, a branch into
// the patch.
#include "FuzzSupport.h"
#include "hook/Relocate.h"

#include <Zydis/Zydis.h>
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace
{
    using Hook::PatchKind;
    using Hook::Status;

    struct Full
    {
        bool ok = false;
        ZydisDecodedInstruction ins{};
        ZydisDecodedOperand ops[ZYDIS_MAX_OPERAND_COUNT]{};
    };

    Full Decode(const std::uint8_t* bytes, std::size_t length)
    {
        static const ZydisDecoder decoder = [] {
            ZydisDecoder d;
            ZydisDecoderInit(&d, ZYDIS_MACHINE_MODE_LONG_64, ZYDIS_STACK_WIDTH_64);
            return d;
        }();
        Full f;
        f.ok = ZYAN_SUCCESS(ZydisDecoderDecodeFull(&decoder, bytes, length, &f.ins, f.ops));
        return f;
    }

    const ZydisDecodedOperand* RelativeImmediate(const Full& f)
    {
        for (int i = 0; i < f.ins.operand_count; ++i)
            if (f.ops[i].type == ZYDIS_OPERAND_TYPE_IMMEDIATE && f.ops[i].imm.is_relative)
                return &f.ops[i];
        return nullptr;
    }

    const ZydisDecodedOperand* RipMemory(const Full& f)
    {
        for (int i = 0; i < f.ins.operand_count; ++i)
            if (f.ops[i].type == ZYDIS_OPERAND_TYPE_MEMORY && f.ops[i].mem.base == ZYDIS_REGISTER_RIP)
                return &f.ops[i];
        return nullptr;
    }

    std::uint64_t Absolute(const Full& f, const ZydisDecodedOperand* op, std::uint64_t at)
    {
        ZyanU64 result = 0;
        if (!ZYAN_SUCCESS(ZydisCalcAbsoluteAddress(&f.ins, op, at, &result)))
            Fuzz::Fail("ZydisCalcAbsoluteAddress", "no address");
        return result;
    }

    std::uint64_t Read64(const std::uint8_t* p)
    {
        std::uint64_t v;
        std::memcpy(&v, p, 8);
        return v;
    }

    bool Is(const std::uint8_t* p, std::size_t available, std::initializer_list<std::uint8_t> bytes)
    {
        if (available < bytes.size())
            return false;
        return std::equal(bytes.begin(), bytes.end(), p);
    }

    // The branch target of the code at `t` (`available` bytes of the
    // trampoline, at address `at`) when it is one of the forms the planner
    // writes for `source`; `length` receives the form's size.
    bool BranchForm(const Full& source, const std::uint8_t* t, std::size_t available, std::uint64_t at,
                    std::uint64_t& to, std::size_t& length)
    {
        const ZydisMnemonic m = source.ins.mnemonic;
        const Full f = Decode(t, available);
        if (m == ZYDIS_MNEMONIC_JMP)
        {
            if (Is(t, available, {0xE9}) && f.ok && f.ins.length == 5)
            {
                to = Absolute(f, RelativeImmediate(f), at);
                length = 5;
                return true;
            }
            if (Is(t, available, {0xFF, 0x25, 0, 0, 0, 0}) && available >= 14)
            {
                to = Read64(t + 6);
                length = 14;
                return true;
            }
            return false;
        }
        if (m == ZYDIS_MNEMONIC_CALL)
        {
            if (Is(t, available, {0xE8}) && f.ok && f.ins.length == 5)
            {
                to = Absolute(f, RelativeImmediate(f), at);
                length = 5;
                return true;
            }
            if (Is(t, available, {0xFF, 0x15, 2, 0, 0, 0, 0xEB, 0x08}) && available >= 16)
            {
                to = Read64(t + 8);
                length = 16;
                return true;
            }
            return false;
        }
        // A conditional jump: the condition is the opcode's low nibble.
        const std::uint8_t condition = source.ins.opcode & 0x0F;
        if (available >= 6 && t[0] == 0x0F && t[1] == (0x80 | condition) && f.ok && f.ins.length == 6)
        {
            to = Absolute(f, RelativeImmediate(f), at);
            length = 6;
            return true;
        }
        if (available >= 16 && t[0] == (0x70 | (condition ^ 1)) && t[1] == 14 &&
            Is(t + 2, available - 2, {0xFF, 0x25, 0, 0, 0, 0}))
        {
            to = Read64(t + 8);
            length = 16;
            return true;
        }
        return false;
    }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    constexpr std::uint64_t kTop = 0x7FFFFFFF0000ull;
    const PatchKind kind = in.ConsumeBool() ? PatchKind::RelativeJump : PatchKind::AbsoluteJump;
    const std::uint64_t target = in.ConsumeIntegralInRange<std::uint64_t>(0x10000, kTop - 0x1000);
    std::uint64_t trampoline = 0;
    switch (in.ConsumeIntegralInRange(0, 2))
    {
    case 0:  // near
        trampoline = target + static_cast<std::uint64_t>(in.ConsumeIntegralInRange<std::int64_t>(-0x7FF00000, 0x7FF00000));
        break;
    case 1:  // at the edge of a rel32's reach
        trampoline = target + static_cast<std::uint64_t>(
                                  (in.ConsumeBool() ? 1 : -1) *
                                  (std::int64_t{0x80000000} - in.ConsumeIntegralInRange<std::int64_t>(-64, 64)));
        break;
    default:  // anywhere
        trampoline = in.ConsumeIntegralInRange<std::uint64_t>(0x10000, kTop - 0x1000);
        break;
    }
    if (trampoline < 0x10000 || trampoline > kTop - 0x1000)
        return 0;
    const std::vector<std::uint8_t> code = in.ConsumeRemainingBytes<std::uint8_t>();

    const Hook::RelocationPlan plan = Hook::PlanRelocation(code, target, trampoline, kind);
    const std::size_t need = Hook::PatchSize(kind);

    // The moved instructions as the full decoder sees them.
    std::vector<std::size_t> starts;
    std::vector<Full> source;
    std::size_t offset = 0;
    bool undecodable = false, padding = false, earlyEnd = false, branchIn = false;
    while (offset < need)
    {
        if (offset >= code.size())
        {
            undecodable = true;
            break;
        }
        const Full f = Decode(code.data() + offset, std::min<std::size_t>(code.size() - offset, 15));
        if (!f.ok)
        {
            undecodable = true;
            break;
        }
        starts.push_back(offset);
        source.push_back(f);
        const ZydisMnemonic m = f.ins.mnemonic;
        padding = padding || m == ZYDIS_MNEMONIC_INT3 || m == ZYDIS_MNEMONIC_UD2;
        offset += f.ins.length;
        earlyEnd = (m == ZYDIS_MNEMONIC_RET || m == ZYDIS_MNEMONIC_JMP) && offset < need;
        if (padding || earlyEnd)
            break;
    }
    const std::size_t patchLength = offset;
    for (std::size_t i = 0; i < source.size() && !undecodable; ++i)
        if (const ZydisDecodedOperand* rel = RelativeImmediate(source[i]))
        {
            const std::uint64_t to = Absolute(source[i], rel, target + starts[i]);
            branchIn = branchIn || (to >= target && to < target + patchLength);
        }

    const std::string what = "status " + std::string(Hook::StatusText(plan.status)) + ", code " +
                             Fuzz::Show(std::string(code.begin(), code.end()), 64);
    if (plan.status != Status::Ok)
    {
        FUZZ_CHECK(plan.code.empty() && plan.map.empty() && plan.patchLength == 0, what);
        switch (plan.status)
        {
        case Status::UndecodableInstruction: FUZZ_CHECK(undecodable, what); break;
        case Status::FunctionTooShort: FUZZ_CHECK(!undecodable && (padding || earlyEnd), what); break;
        case Status::BranchIntoPatch: FUZZ_CHECK(branchIn, what); break;
        case Status::UnsupportedInstruction:
        case Status::OutOfReach: FUZZ_CHECK(!undecodable, what); break;
        default: Fuzz::Fail("a refusal of the planner", what);
        }
        return 0;
    }

    FUZZ_CHECK(!undecodable && !padding && !earlyEnd && !branchIn, what);
    FUZZ_CHECK(plan.patchLength == patchLength && patchLength >= need && patchLength <= Hook::kMaxPatchLength, what);
    FUZZ_CHECK(plan.map.size() == source.size(), what);
    const std::vector<std::uint8_t>& t = plan.code;
    std::size_t from = 0;  // where the next moved instruction must start
    for (std::size_t i = 0; i < source.size(); ++i)
    {
        const std::string at = what + ", instruction " + std::to_string(i);
        FUZZ_CHECK(plan.map[i].source == starts[i] && plan.map[i].trampoline == from && from <= t.size(), at);
        const Full& s = source[i];
        const std::uint8_t* original = code.data() + starts[i];
        const std::uint64_t newAt = trampoline + from;

        if (const ZydisDecodedOperand* rel = RelativeImmediate(s))
        {
            std::uint64_t to = 0;
            std::size_t length = 0;
            FUZZ_CHECK(BranchForm(s, t.data() + from, t.size() - from, newAt, to, length), at);
            FUZZ_CHECK(to == Absolute(s, rel, target + starts[i]), at);
            from += length;
            continue;
        }
        FUZZ_CHECK(t.size() - from >= s.ins.length, at);
        const ZydisDecodedOperand* rip = RipMemory(s);
        if (!rip)
            FUZZ_CHECK(std::equal(original, original + s.ins.length, t.begin() + static_cast<std::ptrdiff_t>(from)), at);
        else
        {
            const std::size_t disp = s.ins.raw.disp.offset;
            for (std::size_t k = 0; k < s.ins.length; ++k)
                FUZZ_CHECK((k >= disp && k < disp + 4) || original[k] == t[from + k], at);
            const Full moved = Decode(t.data() + from, s.ins.length);
            FUZZ_CHECK(moved.ok && moved.ins.mnemonic == s.ins.mnemonic && RipMemory(moved), at);
            FUZZ_CHECK(Absolute(moved, RipMemory(moved), newAt) == Absolute(s, rip, target + starts[i]), at);
        }
        from += s.ins.length;
    }

    // The way back.
    const ZydisMnemonic last = source.back().ins.mnemonic;
    const std::size_t afterLast = from;
    if (last == ZYDIS_MNEMONIC_RET || last == ZYDIS_MNEMONIC_JMP)
    {
        FUZZ_CHECK(afterLast == t.size(), what + ": nothing after a return or jump");
        return 0;
    }
    const std::uint64_t back = target + patchLength;
    const std::uint8_t* j = t.data() + afterLast;
    const std::size_t left = t.size() - afterLast;
    const Full f = Decode(j, left);
    const bool rel32 = left == 5 && j[0] == 0xE9 && f.ok && Absolute(f, RelativeImmediate(f), trampoline + afterLast) == back;
    const bool absolute = left == 14 && Is(j, left, {0xFF, 0x25, 0, 0, 0, 0}) && Read64(j + 6) == back;
    FUZZ_CHECK(rel32 || absolute, what + ": the jump back");
    return 0;
}
