// The detour layer: the relocation planner on byte tables (forms widened,
// rel32 at the +-2 GB boundary, refusals), the near-block search window, and
// hooks on functions laid out in executable memory that are called before and
// after hooking, through the detour and through the original entry.
#include "hook/Detour.h"
#include "hook/Relocate.h"
#include "platform/Abi.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
    using Hook::PatchKind;
    using Hook::Status;
    using Bytes = std::vector<std::uint8_t>;

    // "48 8B 05" -> bytes.
    Bytes Hex(const char* text)
    {
        // Whitespace between tokens is skipped, so text without tokens gives an empty vector.
        Bytes out;
        std::istringstream in(text);
        std::string byte;
        // std::stoul throws on a token that does not start with a hex digit, so a typo in a table
        // usually ends the test instead of comparing wrong bytes. A token above FF would be cut to
        // its low byte by the cast below.
        while (in >> byte)
            out.push_back(static_cast<std::uint8_t>(std::stoul(byte, nullptr, 16)));
        return out;
    }

    std::string ToHex(const Bytes& bytes)
    {
        std::string out;
        // Room for a separating space, two hex digits and the terminating zero, which is the
        // longest piece written per byte.
        char buf[4];
        for (std::uint8_t b : bytes)
        {
            // The first byte gets no leading space, so the result has one fixed spelling, "48 8B
            // 05", and two byte vectors are equal exactly when their strings are.
            std::snprintf(buf, sizeof(buf), "%s%02X", out.empty() ? "" : " ", b);
            out += buf;
        }
        return out;
    }

    // Reads through memcpy because the field can lie at an odd offset, such as 6 in an absolute
    // jump. There is no bounds check: the caller must know that at + 8 does not exceed the size.
    std::uint64_t U64At(const Bytes& b, std::size_t at)
    {
        std::uint64_t v = 0;
        std::memcpy(&v, b.data() + at, sizeof(v));
        return v;
    }

    // Signed, so that a backward displacement compares directly with a negative distance. The
    // caller must make sure that four bytes follow the offset.
    std::int32_t I32At(const Bytes& b, std::size_t at)
    {
        std::int32_t v = 0;
        std::memcpy(&v, b.data() + at, sizeof(v));
        return v;
    }

    // ---- the planner on byte tables ---------------------------------------------

    constexpr std::uint64_t kTarget = 0x140001000;
    // The distance shows up in the expected bytes: a displacement carried over from the target
    // shrinks by 0x100000. For example 0x100 becomes 0xFFF00100, stored as 00 01 F0 FF.
    constexpr std::uint64_t kNear = kTarget + 0x100000;     // trampoline 1 MB above the target
    constexpr std::uint64_t kDistant = kTarget + 0x100000000; // 4 GB above: no rel32 reaches back

    // One input to the planner with its full expected result. The addresses are only numbers to
    // the planner here; nothing in these rows is executed or mapped.
    struct PlanCase
    {
        const char* name;
        const char* input; // bytes at kTarget
        std::uint64_t trampoline;
        // Sets how many bytes the entry patch needs, 5 for the relative jump and 14 for the
        // absolute one, and so how many instructions have to be copied.
        PatchKind kind;
        Status status;
        // Total length of the whole instructions that cover the entry patch, or 0 on a refusal.
        // The prologue 55, 48 89 E5, 48 83 EC 20 gives 8, because its first two instructions end
        // at byte 4, one short of the five needed.
        std::size_t patchLength;
        const char* code;                                 // expected trampoline bytes
        // The two offsets part ways once an instruction grows. In "74 10 48 85 C9" the two-byte
        // Jcc becomes six bytes, so the test after it moves from source offset 2 to trampoline
        // offset 6. The jump back at the end has no entry.
        std::vector<Hook::InstructionOffset> map;         // (source, trampoline) per copied instruction
    };

    // Near rows can be checked by hand. In the first one the Jcc ends at kTarget + 5 and goes 0x10
    // further, to 0x140001015. Its six-byte form ends at kNear + 9 = 0x140101009, so the
    // displacement is -0xFFFF4, stored as 0C 00 F0 FF. The jump back ends at kNear + 14 and
    // returns to kTarget + 5, which is -0x100009, stored as F7 FF EF FF.
    const std::vector<PlanCase>& PlanCases()
    {
        // Distant rows use two layouts. An inverted Jcc with displacement 0E skips the 14-byte
        // absolute jump when the branch is not taken. A call becomes FF 15 with displacement 2,
        // which reads its address from behind the EB 08 that follows it; on return that EB 08 hops
        // over the eight address bytes. A RIP-relative data operand has no such substitute, so it
        // is refused.
        static const std::vector<PlanCase> cases = {
            {"short Jcc widened to near Jcc", "48 85 C9 74 10 CC", kNear, PatchKind::RelativeJump, Status::Ok, 5,
             "48 85 C9 0F 84 0C 00 F0 FF E9 F7 FF EF FF", {{0, 0}, {3, 3}}},
            {"short Jcc first moves what follows", "74 10 48 85 C9 C3", kNear, PatchKind::RelativeJump, Status::Ok, 5,
             "0F 84 0C 00 F0 FF 48 85 C9 E9 F7 FF EF FF", {{0, 0}, {2, 6}}},
            {"short jmp widened, no jump back", "48 89 C8 EB 10 CC", kNear, PatchKind::RelativeJump, Status::Ok, 5,
             "48 89 C8 E9 0D 00 F0 FF", {{0, 0}, {3, 3}}},
            {"near Jcc re-based", "48 85 C9 0F 85 00 01 00 00 C3", kNear, PatchKind::RelativeJump, Status::Ok, 9,
             "48 85 C9 0F 85 00 01 F0 FF E9 FB FF EF FF", {{0, 0}, {3, 3}}},
            {"rip-relative load re-based", "48 8B 05 00 01 00 00 C3", kNear, PatchKind::RelativeJump, Status::Ok, 7,
             "48 8B 05 00 01 F0 FF E9 FB FF EF FF", {{0, 0}}},
            {"relative call re-based", "E8 00 01 00 00 C3", kNear, PatchKind::RelativeJump, Status::Ok, 5,
             "E8 00 01 F0 FF E9 FB FF EF FF", {{0, 0}}},
            {"jump thunk keeps its destination", "E9 00 01 00 00 CC", kNear, PatchKind::RelativeJump, Status::Ok, 5,
             "E9 00 01 F0 FF", {{0, 0}}},
            {"frame prologue rounded up to whole instructions", "55 48 89 E5 48 83 EC 20 C3", kNear,
             PatchKind::RelativeJump, Status::Ok, 8, "55 48 89 E5 48 83 EC 20 E9 FB FF EF FF",
             {{0, 0}, {1, 1}, {4, 4}}},
            {"absolute jump of an earlier hooker keeps reading its address", "FF 25 00 00 00 00 78 56 34 12 00 00 00 00",
             kNear, PatchKind::RelativeJump, Status::Ok, 6, "FF 25 00 00 F0 FF", {{0, 0}}},
            // Distant trampoline: every relative form becomes an absolute one.
            {"short Jcc inverted over an absolute jump", "48 85 C9 74 10 CC", kDistant, PatchKind::RelativeJump,
             Status::Ok, 5,
             "48 85 C9 75 0E FF 25 00 00 00 00 15 10 00 40 01 00 00 00 FF 25 00 00 00 00 05 10 00 40 01 00 00 00",
             {{0, 0}, {3, 3}}},
            {"near Jcc inverted over an absolute jump", "0F 8C 00 01 00 00 C3", kDistant, PatchKind::RelativeJump,
             Status::Ok, 6,
             "7D 0E FF 25 00 00 00 00 06 11 00 40 01 00 00 00 FF 25 00 00 00 00 06 10 00 40 01 00 00 00",
             {{0, 0}}},
            {"relative call through an absolute slot", "E8 00 01 00 00 C3", kDistant, PatchKind::RelativeJump,
             Status::Ok, 5,
             "FF 15 02 00 00 00 EB 08 05 11 00 40 01 00 00 00 FF 25 00 00 00 00 05 10 00 40 01 00 00 00",
             {{0, 0}}},
            {"short jmp to an absolute jump", "48 89 C8 EB 10 CC", kDistant, PatchKind::RelativeJump, Status::Ok, 5,
             "48 89 C8 FF 25 00 00 00 00 15 10 00 40 01 00 00 00", {{0, 0}, {3, 3}}},
            {"rip-relative operand out of reach", "48 8B 05 00 01 00 00 C3", kDistant, PatchKind::RelativeJump,
             Status::OutOfReach, 0, "", {}},
            // The game's detoured prologues.
            {"GatedFn prologue", "4C 8B DC 49 89 73 18 4D 89 73 20", kNear, PatchKind::RelativeJump, Status::Ok, 7,
             "4C 8B DC 49 89 73 18 E9 FB FF EF FF", {{0, 0}, {3, 3}}},
            {"GatedFn prologue, 14-byte entry", "4C 8B DC 49 89 73 18 4D 89 73 20 48 83 EC 40", kDistant,
             PatchKind::AbsoluteJump, Status::Ok, 15,
             "4C 8B DC 49 89 73 18 4D 89 73 20 48 83 EC 40 FF 25 00 00 00 00 0F 10 00 40 01 00 00 00",
             {{0, 0}, {3, 3}, {7, 7}, {11, 11}}},
            {"load-and-jump thunk", "48 8B 0D 10 00 00 02 E9 00 F0 FF FF", kNear, PatchKind::RelativeJump, Status::Ok,
             7, "48 8B 0D 10 00 F0 01 E9 FB FF EF FF", {{0, 0}}},
            {"load-and-jump thunk, 14-byte entry", "48 8B 0D 10 00 00 02 E9 00 F0 FF FF CC CC", kNear,
             PatchKind::AbsoluteJump, Status::FunctionTooShort, 0, "", {}},
            {"FlagHookFn1 body prologue", "40 53 48 83 EC 20 8B 05 00 00 00 02 48 8B D9 39 41 3C 75 26", kNear,
             PatchKind::RelativeJump, Status::Ok, 6, "40 53 48 83 EC 20 E9 FB FF EF FF", {{0, 0}, {2, 2}}},
            {"FlagHookFn1 body prologue, 14-byte entry", "40 53 48 83 EC 20 8B 05 00 00 00 02 48 8B D9 39 41 3C 75 26",
             kNear, PatchKind::AbsoluteJump, Status::Ok, 15,
             "40 53 48 83 EC 20 8B 05 00 00 F0 01 48 8B D9 E9 FB FF EF FF", {{0, 0}, {2, 2}, {6, 6}, {12, 12}}},
            {"FlagHookFn2 body prologue", "40 57 48 83 EC 20 48 8B F9 33 C0 48 8B 49 28", kNear,
             PatchKind::RelativeJump, Status::Ok, 6, "40 57 48 83 EC 20 E9 FB FF EF FF", {{0, 0}, {2, 2}}},
            // Refusals.
            {"return before five bytes", "31 C0 C3 CC CC CC", kNear, PatchKind::RelativeJump, Status::FunctionTooShort,
             0, "", {}},
            {"return followed by the next function, no padding", "31 C0 C3 48 89 C8 C3", kNear,
             PatchKind::RelativeJump, Status::FunctionTooShort, 0, "", {}},
            {"jump thunk then the next function, 14-byte entry", "E9 00 01 00 00 48 89 C8 48 01 D0 48 01 D0 C3",
             kNear, PatchKind::AbsoluteJump, Status::FunctionTooShort, 0, "", {}},
            {"return exactly at five bytes", "48 31 C0 90 C3 CC", kNear, PatchKind::RelativeJump, Status::Ok, 5,
             "48 31 C0 90 C3", {{0, 0}, {3, 3}, {4, 4}}},
            {"int3 padding", "90 90 CC CC CC CC", kNear, PatchKind::RelativeJump, Status::FunctionTooShort, 0, "", {}},
            {"loop back to the entry", "48 FF C9 75 FB C3", kNear, PatchKind::RelativeJump, Status::BranchIntoPatch, 0,
             "", {}},
            {"branch to the end of the copied bytes is allowed", "48 85 C9 75 00 C3", kNear, PatchKind::RelativeJump,
             Status::Ok, 5, "48 85 C9 0F 85 FC FF EF FF E9 F7 FF EF FF", {{0, 0}, {3, 3}}},
            {"loop instruction", "48 89 C8 E2 10 C3", kNear, PatchKind::RelativeJump, Status::UnsupportedInstruction, 0,
             "", {}},
            {"jrcxz", "48 89 C8 E3 10 C3", kNear, PatchKind::RelativeJump, Status::UnsupportedInstruction, 0, "", {}},
            {"eip-relative operand", "67 8B 05 00 01 00 00 C3", kNear, PatchKind::RelativeJump,
             Status::UnsupportedInstruction, 0, "", {}},
            {"invalid opcode", "06 90 90 90 90 90", kNear, PatchKind::RelativeJump, Status::UndecodableInstruction, 0,
             "", {}},
            {"bytes run out inside an instruction", "90 90 48 8B", kNear, PatchKind::RelativeJump,
             Status::UndecodableInstruction, 0, "", {}},
            {"bytes run out between instructions", "90 90 90", kNear, PatchKind::RelativeJump,
             Status::UndecodableInstruction, 0, "", {}},
        };
        return cases;
    }

    // Runs the planner on each row and compares status, length, code and map. On a refusal the
    // code and the map must be empty too, so a caller cannot pick up half a trampoline.
    TEST(DetourPlan, ByteTables)
    {
        for (const PlanCase& c : PlanCases())
        {
            SCOPED_TRACE(c.name);
            const Bytes input = Hex(c.input);
            const Hook::RelocationPlan plan = Hook::PlanRelocation(input, kTarget, c.trampoline, c.kind);
            EXPECT_EQ(plan.status, c.status);
            EXPECT_EQ(plan.patchLength, c.patchLength);
            // Compared as text so that a failure prints readable bytes. The expected string goes
            // through Hex and ToHex as well, which evens out its spacing and letter case.
            EXPECT_EQ(ToHex(plan.code), ToHex(Hex(c.code)));
            // Has to be fatal, because the loop below indexes plan.map with the expected count.
            ASSERT_EQ(plan.map.size(), c.map.size());
            for (std::size_t i = 0; i < c.map.size(); ++i)
            {
                EXPECT_EQ(plan.map[i].source, c.map[i].source) << "instruction " << i;
                EXPECT_EQ(plan.map[i].trampoline, c.map[i].trampoline) << "instruction " << i;
            }
        }
    }

    // rel32 at and one past each end of its range, for a moved E9 and for a
    // moved RIP-relative operand.
    TEST(DetourPlan, Rel32Boundaries)
    {
        // Far enough from zero that a trampoline 2 GB to either side does not wrap around.
        constexpr std::uint64_t target = 0x400000000;
        // Held in 64 bits so that kMax + 1 and kMin - 1 are real values rather than signed
        // overflow.
        constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
        constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
        struct Row
        {
            std::int64_t distance; // destination minus the moved instruction's end
            bool reaches;
        };
        // A distance of 0 puts the trampoline on the target itself. That is fine for the planner,
        // which only computes bytes.
        const Row rows[] = {{kMax, true}, {kMax + 1, false}, {kMin, true}, {kMin - 1, false}, {0, true}};

        for (const Row& r : rows)
        {
            SCOPED_TRACE(r.distance);
            // E9 to target + 5; the trampoline's E9 ends at trampoline + 5.
            const Bytes jump = Hex("E9 00 00 00 00");
            const std::uint64_t destination = target + 5;
            // Solves for the trampoline address that yields the wanted distance. The unsigned cast
            // makes a negative distance add: for kMin the trampoline lands at target + 0x80000000,
            // and from its end at +5 the way back to target + 5 is exactly -0x80000000.
            const std::uint64_t tramp = destination - 5 - static_cast<std::uint64_t>(r.distance);
            const auto plan = Hook::PlanRelocation(jump, target, tramp, PatchKind::RelativeJump);
            // Ok is expected for both outcomes: a jump beyond rel32 is not refused but rewritten
            // in its absolute form.
            ASSERT_EQ(plan.status, Status::Ok);
            if (r.reaches)
            {
                // Exactly five bytes means no jump back was added. An unconditional jump already
                // leaves the trampoline, so anything after it could not be reached.
                ASSERT_EQ(plan.code.size(), 5u);
                EXPECT_EQ(plan.code[0], 0xE9);
                EXPECT_EQ(I32At(plan.code, 1), r.distance);
            }
            else
            {
                // The absolute form is FF 25 with a zero displacement, six bytes, followed
                // directly by the eight-byte destination it reads.
                ASSERT_EQ(plan.code.size(), Hook::kAbsoluteJumpSize);
                EXPECT_EQ(ToHex(Bytes(plan.code.begin(), plan.code.begin() + 6)), "FF 25 00 00 00 00");
                EXPECT_EQ(U64At(plan.code, 6), destination);
            }

            // mov rax, [rip+0] reads target + 7; moved, it ends at trampoline + 7.
            const Bytes load = Hex("48 8B 05 00 00 00 00 C3");
            const std::uint64_t data = target + 7;
            // The same calculation with a seven-byte instruction. For kMin the load itself still
            // fits, while the jump back, which ends five bytes later, would need kMin - 5 and
            // takes the absolute form. The plan stays Ok, so the load's operand alone decides
            // between success and refusal here.
            const std::uint64_t trampLoad = data - 7 - static_cast<std::uint64_t>(r.distance);
            const auto loadPlan = Hook::PlanRelocation(load, target, trampLoad, PatchKind::RelativeJump);
            if (r.reaches)
            {
                ASSERT_EQ(loadPlan.status, Status::Ok);
                EXPECT_EQ(I32At(loadPlan.code, 3), r.distance);
            }
            else
            {
                // The loaded variable cannot be reached by a 32-bit displacement and the
                // instruction has no absolute replacement, so the plan is refused and carries no
                // code.
                EXPECT_EQ(loadPlan.status, Status::OutOfReach);
                EXPECT_TRUE(loadPlan.code.empty());
            }
        }
    }

    // Checks the bytes written over the target's entry. The displacement counts from t + 5, the
    // end of the E9, even when the patch is longer than five bytes.
    TEST(DetourPlan, EntryPatchBytes)
    {
        constexpr std::uint64_t t = 0x400000000;
        // Unsigned here, so the lower end is written as a subtraction: t + 5 - (kMax + 1) lies
        // 0x80000000 below the end of the jump and encodes as 00 00 00 80.
        constexpr std::uint64_t kMax = std::numeric_limits<std::int32_t>::max();
        struct Row
        {
            const char* name;
            PatchKind kind;
            std::uint64_t destination;
            // The patch length from the plan, not the size of the jump. Surplus bytes are filled
            // with CC, so a length of 8 gives the five-byte jump and three fillers, and a length
            // below the jump's size is refused.
            std::size_t length;
            const char* bytes; // empty: refused
        };
        const Row rows[] = {
            {"rel32 at its upper end", PatchKind::RelativeJump, t + 5 + kMax, 5, "E9 FF FF FF 7F"},
            {"rel32 one past its upper end", PatchKind::RelativeJump, t + 5 + kMax + 1, 5, ""},
            {"rel32 at its lower end", PatchKind::RelativeJump, t + 5 - (kMax + 1), 5, "E9 00 00 00 80"},
            {"rel32 one past its lower end", PatchKind::RelativeJump, t + 5 - (kMax + 2), 5, ""},
            {"filler up to the whole instructions", PatchKind::RelativeJump, t + 0x105, 8, "E9 00 01 00 00 CC CC CC"},
            {"relative jump needs five bytes", PatchKind::RelativeJump, t + 0x105, 4, ""},
            {"absolute jump", PatchKind::AbsoluteJump, 0x7FFE12345678, 15,
             "FF 25 00 00 00 00 78 56 34 12 FE 7F 00 00 CC"},
            {"absolute jump needs fourteen bytes", PatchKind::AbsoluteJump, 0x7FFE12345678, 13, ""},
        };
        for (const Row& r : rows)
        {
            SCOPED_TRACE(r.name);
            EXPECT_EQ(ToHex(Hook::EncodePatch(r.kind, t, r.destination, r.length)), ToHex(Hex(r.bytes)));
        }
    }

    // ---- near trampoline blocks ----------------------------------------------------

    std::vector<std::uint64_t> AllCandidates(std::uint64_t target, std::uint64_t granularity, std::uint64_t block)
    {
        std::vector<std::uint64_t> out;
        // Drains the generator completely. With 64 KB steps over a window of almost 4 GB that is
        // about 65,500 addresses, few enough to hold in a vector.
        Hook::NearCandidates candidates(target, granularity, block);
        std::uint64_t c = 0;
        while (candidates.Next(c))
            out.push_back(c);
        return out;
    }

    // Distance is counted in granularity steps from the block that contains the target, not in
    // bytes. For 0x140012345 that block is 0x140010000; one step below it, 0x140000000, comes
    // before one step above, 0x140020000, although the latter is closer in bytes.
    TEST(DetourNearBlocks, NearestFirstAlternatingBelowAndAbove)
    {
        const auto all = AllCandidates(0x140012345, 0x10000, 0x10000);
        // Fatal, because begin() + 5 below is only valid with at least five elements.
        ASSERT_GE(all.size(), 5u);
        const std::vector<std::uint64_t> first(all.begin(), all.begin() + 5);
        EXPECT_EQ(first, (std::vector<std::uint64_t>{0x140010000, 0x140000000, 0x140020000, 0x13FFF0000, 0x140030000}));
    }

    // Checks both ends of the search window, and that nothing inside it is left out, for a target
    // in the middle and near each end of the address space.
    TEST(DetourNearBlocks, WindowEdges)
    {
        struct Row
        {
            const char* name;
            std::uint64_t target;
            // First and last block base that may be offered. Either the reach or the limits of
            // user space set them, whichever is tighter.
            std::uint64_t lowest;
            std::uint64_t highest;
        };
        constexpr std::uint64_t top = Hook::NearCandidates::kUserSpaceTop;
        const Row rows[] = {
            // target - reach = 0xC0112345, aligned up; target + reach - block = 0x1BFF02345, aligned down.
            {"middle of the address space", 0x140012345, 0xC0120000, 0x1BFF00000},
            {"target low: nothing in the null region", 0x30000, 0x10000, 0x7FF20000},
            {"target high: nothing past user space", top - 0x8000, 0x7FFF800F0000, top - 0x10000},
        };
        for (const Row& r : rows)
        {
            SCOPED_TRACE(r.name);
            const auto all = AllCandidates(r.target, 0x10000, 0x10000);
            ASSERT_FALSE(all.empty());
            // The set removes duplicates and sorts, so equal sizes prove that no base was offered
            // twice, and its two ends are the lowest and highest candidates. Together with the
            // count and the alignment check below, this rules out gaps.
            std::set<std::uint64_t> unique(all.begin(), all.end());
            EXPECT_EQ(unique.size(), all.size());
            EXPECT_EQ(*unique.begin(), r.lowest);
            EXPECT_EQ(*unique.rbegin(), r.highest);
            EXPECT_EQ(all.size(), (r.highest - r.lowest) / 0x10000 + 1); // every aligned base between them
            for (std::uint64_t c : all)
            {
                // Fatal checks stop at the first bad address instead of reporting tens of
                // thousands of them.
                ASSERT_EQ(c % 0x10000, 0u);
                ASSERT_TRUE(Hook::NearCandidates::InReach(r.target, c, 0x10000)) << std::hex << c;
            }
            // One step further on either side is out of reach or out of bounds.
            if (r.lowest > 0x10000)
            {
                // Left out when the lowest base is 0x10000, since there the null region sets the
                // edge and the block below it could well be in reach.
                EXPECT_FALSE(Hook::NearCandidates::InReach(r.target, r.lowest - 0x10000, 0x10000));
            }
            // The next block up would end at highest + 0x20000. If that lies past the top of user
            // space, the bound rather than the reach ended the search, and InReach proves nothing
            // about it.
            if (r.highest + 0x20000 <= top)
            {
                EXPECT_FALSE(Hook::NearCandidates::InReach(r.target, r.highest + 0x10000, 0x10000));
            }
        }
    }

    TEST(DetourNearBlocks, NoGranularityNoCandidates)
    {
        // A step of zero could not move on from the first base, so Next has to return false at
        // once for the loop in AllCandidates to end.
        EXPECT_TRUE(AllCandidates(0x140012345, 0, 0x10000).empty());
    }

    // ---- functions in executable memory ---------------------------------------------

    using Fn = std::uint64_t(GAME_CALL*)(std::uint64_t, std::uint64_t);

    // A 64 KB read-write-execute buffer filled with int3; functions and data
    // are laid out at fixed offsets.
    class CodeBuffer
    {
    public:
        // All offsets used by the tests lie within these 64 KB, so a rel32 between any two of them
        // fits.
        static constexpr std::size_t kSize = 0x10000;
        // A failed allocation leaves a null base instead of throwing. Each test must therefore
        // check Ok() before it calls At, Put or Function.
        CodeBuffer() : m_Base(static_cast<std::uint8_t*>(Platform::Allocate(kSize)))
        {
            // The int3 filler stops execution that runs past a function's end, and the planner
            // reads it as padding after a function that is too short.
            if (m_Base)
                std::memset(m_Base, 0xCC, kSize);
        }
        ~CodeBuffer() { Platform::Free(m_Base, kSize); }
        // The buffer owns its block and frees it in the destructor; a copy would free the same
        // block a second time.
        CodeBuffer(const CodeBuffer&) = delete;
        CodeBuffer& operator=(const CodeBuffer&) = delete;

        bool Ok() const { return m_Base != nullptr; }
        // Offsets are not checked against kSize here, nor in the methods built on this one.
        std::uint8_t* At(std::size_t offset) { return m_Base + offset; }
        std::uint64_t Address(std::size_t offset) const { return reinterpret_cast<std::uintptr_t>(m_Base + offset); }
        Fn Function(std::size_t offset) { return reinterpret_cast<Fn>(At(offset)); }
        // Returns a copy, so it still holds the old bytes after the buffer has been patched and
        // can be compared with a later one.
        Bytes Snapshot(std::size_t offset, std::size_t n) { return Bytes(At(offset), At(offset) + n); }

        // Writes code at `offset`; "R32(x)" tokens become the rel32 from the
        // end of that field to buffer offset x, "A64(x)" the address of x.
        void Put(std::size_t offset, const char* text)
        {
            std::istringstream in(text);
            std::string token;
            std::size_t at = offset;
            while (in >> token)
            {
                // Looking for the prefix at position 0 only is a starts-with test.
                if (token.rfind("R32(", 0) == 0)
                {
                    // The text after the prefix still ends in ")", where std::stoul stops.
                    const std::size_t to = std::stoul(token.substr(4), nullptr, 16);
                    // The displacement counts from the end of its four-byte field, which is right
                    // as long as the field is the last part of its instruction. For "48 8B 05
                    // R32(800)" at offset 0 the field starts at 3 and ends at 7, so the value is
                    // 0x800 - 7 = 0x7F9.
                    const auto rel = static_cast<std::int32_t>(static_cast<std::int64_t>(Address(to) - Address(at + 4)));
                    std::memcpy(At(at), &rel, 4);
                    at += 4;
                }
                else if (token.rfind("A64(", 0) == 0)
                {
                    PutU64(at, Address(std::stoul(token.substr(4), nullptr, 16)));
                    at += 8;
                }
                else
                    *At(at++) = static_cast<std::uint8_t>(std::stoul(token, nullptr, 16));
            }
        }
        // Uses memcpy because the offset may be unaligned: in "FF 25 00 00 00 00 A64(500)" the
        // address starts at offset 6.
        void PutU64(std::size_t offset, std::uint64_t v) { std::memcpy(At(offset), &v, sizeof(v)); }

    private:
        std::uint8_t* m_Base;
    };

    constexpr std::uint64_t kVariable = 0x5000;   // at 0x800
    constexpr std::uint64_t kThisObject = 0x700;  // at 0x808

    // Helpers every layout may call: 0x400 doubles rcx, 0x480 is rdx + 2 rcx,
    // 0x500 is rcx + rdx. Data: 0x800 the variable, 0x808 the thunk's global,
    // 0x810 a pointer to the doubling helper.
    void PutCommon(CodeBuffer& b)
    {
        // The helpers write no register but rax and use no stack beyond the return address. Code
        // that calls one can therefore go on using rdx afterwards, as the relative call case does.
        b.Put(0x400, "48 8D 04 09 C3");    // lea rax, [rcx+rcx]; ret
        b.Put(0x480, "48 8D 04 4A C3");    // lea rax, [rdx+rcx*2]; ret
        b.Put(0x500, "48 8D 04 11 C3");    // lea rax, [rcx+rdx]; ret
        b.PutU64(0x800, kVariable);
        b.PutU64(0x808, kThisObject);
        // The buffer's address is known only at run time, so this pointer has to be written per
        // buffer. The call through a rip-relative slot reads it.
        b.PutU64(0x810, b.Address(0x400));
    }

    // Arguments and expected result of one call. The machine code takes a from rcx and b from rdx
    // and returns in rax, so Fn must use a calling convention that matches.
    struct Sample
    {
        std::uint64_t a, b, result;
    };

    // One small function used in four ways: called unhooked, hooked with each placement, and run
    // from a distant trampoline. The samples are the same throughout, so a change in behaviour can
    // be put down to the relocation.
    struct RunCase
    {
        const char* name;
        const char* entry; // code at offset 0
        const char* extra; // code at offset 0x40 (may be empty)
        std::vector<Sample> samples;
        Status near;     // hooked with a near trampoline
        // FunctionTooShort where the code at the entry ends before 14 bytes. The five-byte "short
        // jmp" ends there, while "short jmp after fourteen bytes" has its jump end exactly at 14
        // and passes.
        Status anywhere; // hooked with the 14-byte entry jump
        // OutOfReach where the copied bytes hold a RIP-relative operand. Relative branches and
        // calls can be made absolute and stay Ok.
        Status distant;  // planned for a trampoline more than 2 GB away
    };

    const std::vector<RunCase>& RunCases()
    {
        // Short branches are encoded by hand to land on offset 0x40. After "48 89 C8 EB 3B" the
        // next byte is at 5, and 5 + 0x3B = 0x40; in the longer variant it is 14 + 0x32 = 0x40.
        // Changing an instruction before such a branch means changing its displacement as well.
        static const std::vector<RunCase> cases = {
            {"rip-relative load",
             "48 8B 05 R32(800) 48 01 C8 48 01 D0 48 83 C0 05 C3", "",
             {{1, 2, kVariable + 8}, {10, 20, kVariable + 35}}, Status::Ok, Status::Ok, Status::OutOfReach},
            {"relative call first",
             "E8 R32(400) 48 01 D0 48 83 C0 03 48 83 C0 04 C3", "",
             {{3, 4, 17}, {0, 0, 7}}, Status::Ok, Status::Ok, Status::Ok},
            {"jump thunk", "E9 R32(480)", "", {{3, 4, 10}, {1, 0, 2}}, Status::Ok, Status::FunctionTooShort,
             Status::Ok},
            {"load-and-jump thunk", "48 8B 0D R32(808) E9 R32(500)", "",
             {{1, 2, kThisObject + 2}, {9, 0, kThisObject}}, Status::Ok, Status::FunctionTooShort,
             Status::OutOfReach},
            {"absolute jump through the following address", "FF 25 00 00 00 00 A64(500)", "",
             {{1, 2, 3}}, Status::Ok, Status::FunctionTooShort, Status::OutOfReach},
            {"short jmp", "48 89 C8 EB 3B", "48 01 D0 C3", {{3, 4, 7}}, Status::Ok, Status::FunctionTooShort,
             Status::Ok},
            {"short jmp after fourteen bytes", "48 89 C8 48 01 D0 48 01 D0 48 01 D0 EB 32", "48 83 C0 01 C3",
             {{3, 4, 16}}, Status::Ok, Status::Ok, Status::Ok},
            {"short Jcc", "48 85 D2 74 3B 48 8D 04 11 48 83 C0 01 48 83 C0 00 C3", "48 C7 C0 63 00 00 00 C3",
             {{5, 0, 99}, {5, 2, 8}}, Status::Ok, Status::Ok, Status::Ok},
            {"near Jcc", "48 85 D2 0F 85 R32(40) 48 C7 C0 2A 00 00 00 C3", "48 8D 04 11 C3",
             {{5, 0, 42}, {5, 2, 7}}, Status::Ok, Status::Ok, Status::Ok},
            {"call through a rip-relative slot", "FF 15 R32(810) 48 01 D0 48 83 C0 01 48 83 C0 02 C3", "",
             {{3, 4, 13}}, Status::Ok, Status::Ok, Status::OutOfReach},
            {"frame prologue (push rbx; sub rsp)", "40 53 48 83 EC 20 48 8D 04 11 48 83 C4 20 5B C3", "",
             {{3, 4, 7}}, Status::Ok, Status::Ok, Status::Ok},
            {"frame prologue through r11 (home slot store)", "4C 8B DC 49 89 73 18 49 8B 73 18 48 8D 04 11 C3", "",
             {{3, 4, 7}}, Status::Ok, Status::Ok, Status::Ok},
        };
        return cases;
    }

    // Lays out one case in a fresh buffer and returns its entry. The entry code must stay below
    // 0x40 bytes, or the extra code would overwrite its end.
    Fn Build(CodeBuffer& b, const RunCase& c)
    {
        PutCommon(b);
        b.Put(0, c.entry);
        b.Put(0x40, c.extra);
        return b.Function(0);
    }

    // The detour every run case uses: counts, chains to the original, marks
    // its result.
    Fn g_Original = nullptr;
    // Shared by all tests, so each test that checks it sets it to zero first.
    int g_DetourCalls = 0;
    std::uint64_t GAME_CALL MarkingDetour(std::uint64_t a, std::uint64_t b)
    {
        ++g_DetourCalls;
        // Create has to fill g_Original before the hook is enabled, as a call through a null
        // pointer would crash. The added 1000 shows that both the detour and the original ran: 17
        // from the original becomes 1017.
        return g_Original(a, b) + 1000;
    }

    // Converts a code pointer to the void* that the registry takes. The language leaves this
    // conversion to the implementation, so it is kept in one place for targets.
    void* AsPointer(Fn f) { return reinterpret_cast<void*>(f); }

    // Checks the hand-written machine code by itself. If this test passes and a hooked one fails,
    // the fault is in the relocation or the patch and not in the case table.
    TEST(DetourRun, LayoutsBehaveBeforeHooking)
    {
        for (const RunCase& c : RunCases())
        {
            SCOPED_TRACE(c.name);
            CodeBuffer buffer;
            ASSERT_TRUE(buffer.Ok());
            const Fn f = Build(buffer, c);
            for (const Sample& s : c.samples)
                EXPECT_EQ(f(s.a, s.b), s.result) << s.a << ", " << s.b;
        }
    }

    // Takes each case through Create, Enable and calls for one placement. The pointer to member
    // selects the status column that belongs to that placement.
    void RunHooked(Hook::Registry::Placement placement, Status RunCase::*expected)
    {
        for (const RunCase& c : RunCases())
        {
            SCOPED_TRACE(c.name);
            CodeBuffer buffer;
            ASSERT_TRUE(buffer.Ok());
            const Fn f = Build(buffer, c);
            // These 0x40 bytes cover the whole entry code and more than the longest patch, so a
            // stray write to the function would show up.
            const Bytes before = buffer.Snapshot(0, 0x40);

            // Declared after the buffer and therefore destroyed before it, while the target's
            // memory is still there.
            Hook::Registry registry(placement);
            ASSERT_EQ(registry.Initialize(), Status::Ok);
            // Clears the pointer left by the previous case; otherwise the null check after a
            // refusal would look at an old trampoline.
            g_Original = nullptr;
            const Status created = registry.Create(AsPointer(f), reinterpret_cast<void*>(&MarkingDetour),
                                                   reinterpret_cast<void**>(&g_Original));
            EXPECT_EQ(created, c.*expected) << Hook::StatusText(created);
            EXPECT_EQ(buffer.Snapshot(0, 0x40), before) << "Create must not write the target";
            if (created != Status::Ok)
            {
                EXPECT_EQ(g_Original, nullptr);
                // A refused Create must leave no entry behind that Enable could act on later.
                EXPECT_EQ(registry.Enable(AsPointer(f)), Status::NotCreated);
                EXPECT_EQ(buffer.Snapshot(0, 0x40), before);
                continue;
            }
            ASSERT_NE(g_Original, nullptr);

            // The original entry works before the hook is enabled...
            g_DetourCalls = 0;
            // These calls run the trampoline: the copied instructions first, then the jump back
            // into the target, which is still unpatched.
            for (const Sample& s : c.samples)
                EXPECT_EQ(g_Original(s.a, s.b), s.result);
            for (const Sample& s : c.samples)
                EXPECT_EQ(f(s.a, s.b), s.result);
            // Still zero, so neither the target nor the trampoline leads to the detour before
            // Enable.
            EXPECT_EQ(g_DetourCalls, 0);

            // ...and after it, under the detour.
            ASSERT_EQ(registry.Enable(AsPointer(f)), Status::Ok);
            // The first opcode byte tells the patches apart: FF begins the 14-byte absolute jump
            // and E9 the five-byte relative one.
            EXPECT_EQ(*buffer.At(0), placement == Hook::Registry::Placement::Anywhere ? 0xFF : 0xE9);
            for (const Sample& s : c.samples)
                EXPECT_EQ(f(s.a, s.b), s.result + 1000) << s.a << ", " << s.b;
            // One detour call per sample. A trampoline that led back to the patched entry would
            // enter the detour again and push the count higher.
            EXPECT_EQ(g_DetourCalls, static_cast<int>(c.samples.size()));
        }
    }

    TEST(DetourRun, HookedThroughNearTrampoline) { RunHooked(Hook::Registry::Placement::NearTarget, &RunCase::near); }

    TEST(DetourRun, HookedThroughAbsoluteEntryJump)
    {
        // Needs 14 bytes at the entry, so the cases with shorter code are expected to be refused
        // here and to leave the target as it was.
        RunHooked(Hook::Registry::Placement::Anywhere, &RunCase::anywhere);
    }

    // A block at least 4 GB from `near`, or null.
    void* AllocateDistant(std::uint64_t near)
    {
        // Twice what a rel32 can span, so wherever a branch or its destination lies inside the 64
        // KB buffer, it stays out of reach.
        constexpr std::uint64_t kStep = 0x100000000;
        // Rounds down to a 64 KB boundary, the granularity at which Windows places allocations.
        const std::uint64_t base = near & ~std::uint64_t{0xFFFF};
        // Tries up to 64 steps, or 256 GB, to each side, the lower address first at each distance.
        for (std::uint64_t k = 1; k <= 64; ++k)
        {
            for (const std::uint64_t c : {base - k * kStep, base + k * kStep})
            {
                if (c >= Hook::NearCandidates::kUserSpaceTop || c < 0x10000) // also catches wrap-around
                    continue;
                // A taken address is no error; the search moves on to the next candidate.
                if (void* p = Platform::AllocateAt(reinterpret_cast<void*>(static_cast<std::uintptr_t>(c)), 0x10000))
                    return p;
            }
        }
        return nullptr;
    }

    // Trampolines planned more than 2 GB from every branch target use only
    // absolute forms; run them as the original entry.
    TEST(DetourRun, DistantTrampolineRunsAbsoluteForms)
    {
        for (const RunCase& c : RunCases())
        {
            SCOPED_TRACE(c.name);
            CodeBuffer buffer;
            ASSERT_TRUE(buffer.Ok());
            Build(buffer, c);
            void* distant = AllocateDistant(buffer.Address(0));
            // Leaves the whole test and not just this case. Nothing leaks, as no distant block
            // exists yet and the buffer frees itself.
            if (!distant)
                GTEST_SKIP() << "no memory 4 GB away from the test buffer";
            // The plan is made for the real addresses of both blocks. The target is not patched,
            // so no entry jump has to reach this far; only the trampoline's own code is tried out.
            const auto plan = Hook::PlanRelocation(std::span<const std::uint8_t>(buffer.At(0), 0x40), buffer.Address(0),
                                                   reinterpret_cast<std::uintptr_t>(distant), PatchKind::RelativeJump);
            EXPECT_EQ(plan.status, c.distant) << Hook::StatusText(plan.status);
            if (plan.status == Status::Ok)
            {
                // A plain copy is enough because the plan was computed for exactly this address.
                // The same bytes placed elsewhere would be wrong if they held a relative
                // displacement to a fixed place.
                std::memcpy(distant, plan.code.data(), plan.code.size());
                const Fn moved = reinterpret_cast<Fn>(distant);
                // After the copied instructions the trampoline jumps back into the buffer, so the
                // buffer has to outlive these calls.
                for (const Sample& s : c.samples)
                    EXPECT_EQ(moved(s.a, s.b), s.result) << s.a << ", " << s.b;
            }
            // Reached for each block that was allocated, because the checks since the allocation
            // are non-fatal and do not return early.
            Platform::Free(distant, 0x10000);
        }
    }

    TEST(DetourRun, MovedRipRelativeLoadReadsTheVariable)
    {
        CodeBuffer buffer;
        ASSERT_TRUE(buffer.Ok());
        // Relies on the rip-relative load being the first row of RunCases; reordering the table
        // would change what this test covers.
        const Fn f = Build(buffer, RunCases()[0]);
        Hook::Registry registry;
        ASSERT_EQ(registry.Initialize(), Status::Ok);
        ASSERT_EQ(registry.Create(AsPointer(f), reinterpret_cast<void*>(&MarkingDetour),
                                  reinterpret_cast<void**>(&g_Original)),
                  Status::Ok);
        ASSERT_EQ(registry.Enable(AsPointer(f)), Status::Ok);
        // The trampoline is in another block (a neighbouring one may touch the
        // buffer), so the displacement had to be re-based.
        const auto trampoline = reinterpret_cast<std::uintptr_t>(g_Original);
        EXPECT_TRUE(trampoline < buffer.Address(0) || trampoline >= buffer.Address(0) + CodeBuffer::kSize);
        // Changes the variable after the hook is in place. The new value can only come back if the
        // moved load reads the original address at run time.
        buffer.PutU64(0x800, 0x123456789);
        // The loaded value plus 1, 2 and the function's own 5 makes + 8, and the detour adds 1000.
        EXPECT_EQ(f(1, 2), 0x123456789u + 8 + 1000);
    }

    // ---- refusals leave the target untouched ------------------------------------------

    TEST(DetourRun, RefusalsWriteNothing)
    {
        struct Row
        {
            const char* name;
            const char* entry;
            Status status;
        };
        // BranchIntoPatch covers a branch from the copied bytes to an address inside them. In "74
        // 01 90 48 89 C8" six bytes are copied and the Jcc goes to offset 3, which the patch would
        // overwrite. The call ends at offset 8 and goes back 8, to the entry itself.
        const Row rows[] = {
            {"return before five bytes", "31 C0 C3", Status::FunctionTooShort},
            {"return with pop count before five bytes", "90 C2 08 00", Status::FunctionTooShort},
            {"int3 padding", "90 90 90 CC", Status::FunctionTooShort},
            {"ud2", "31 C0 0F 0B", Status::FunctionTooShort},
            {"short jmp before five bytes", "31 C0 EB 10", Status::FunctionTooShort},
            {"return then code, no padding", "31 C0 C3 48 89 C8 C3", Status::FunctionTooShort},
            {"loop back to the entry", "48 FF C9 75 FB C3", Status::BranchIntoPatch},
            {"Jcc into the copied bytes", "74 01 90 48 89 C8 C3", Status::BranchIntoPatch},
            {"call into the copied bytes", "90 90 90 E8 F8 FF FF FF C3", Status::BranchIntoPatch},
            {"loop", "48 89 C8 E2 10 C3", Status::UnsupportedInstruction},
            {"jrcxz", "48 89 C8 E3 10 C3", Status::UnsupportedInstruction},
            {"xbegin", "C7 F8 10 00 00 00 C3", Status::UnsupportedInstruction},
            {"eip-relative operand", "67 8B 05 00 00 00 00 C3", Status::UnsupportedInstruction},
            {"invalid opcode", "06 90 90 90 90 C3", Status::UndecodableInstruction},
        };
        for (const Row& r : rows)
        {
            SCOPED_TRACE(r.name);
            CodeBuffer buffer;
            ASSERT_TRUE(buffer.Ok());
            buffer.Put(0, r.entry);
            const Bytes before = buffer.Snapshot(0, 0x40);
            Hook::Registry registry;
            ASSERT_EQ(registry.Initialize(), Status::Ok);
            // A marker value that is not dereferenced. If it is still there afterwards, the
            // refused Create did not touch the caller's slot, not even to set it to null.
            void* original = reinterpret_cast<void*>(0x1234);
            EXPECT_EQ(registry.Create(buffer.At(0), reinterpret_cast<void*>(&MarkingDetour), &original), r.status);
            EXPECT_EQ(original, reinterpret_cast<void*>(0x1234));
            EXPECT_EQ(registry.Enable(buffer.At(0)), Status::NotCreated);
            // With no hook registered there is nothing to enable, and that counts as success. Had
            // the refused hook been kept, this call would patch the target and the comparison
            // below would fail.
            EXPECT_EQ(registry.EnableAll(), Status::Ok);
            EXPECT_EQ(buffer.Snapshot(0, 0x40), before);
        }
    }

    // ---- the registry's operations ------------------------------------------------------

    class DetourRegistry : public ::testing::Test
    {
    protected:
        // A fatal failure here keeps the test body from running, so the tests can use m_Function
        // without checking the buffer again.
        void SetUp() override
        {
            ASSERT_TRUE(m_Buffer.Ok());
            // Relies on the relative call being the second row of RunCases. For the arguments 3
            // and 4 used below, the result is 6 + 4 + 7 = 17.
            m_Function = Build(m_Buffer, RunCases()[1]); // relative call first: 2a + b + 7
        }
        void* Target() { return AsPointer(m_Function); }
        void* Detour() { return reinterpret_cast<void*>(&MarkingDetour); }
        // All tests share this slot, and it keeps its value between them. A test must call Create
        // successfully before it goes through the detour.
        void** Original() { return reinterpret_cast<void**>(&g_Original); }

        // Belongs to the fixture, so it outlives the registries that the test bodies declare as
        // locals.
        CodeBuffer m_Buffer;
        Fn m_Function = nullptr;
    };

    // Create is refused before Initialize, and neither that refusal nor a repeated Initialize
    // spoils the registry: the last Create still succeeds.
    TEST_F(DetourRegistry, InitializeOnce)
    {
        Hook::Registry registry;
        EXPECT_EQ(registry.Create(Target(), Detour(), Original()), Status::NotInitialized);
        EXPECT_EQ(registry.Initialize(), Status::Ok);
        EXPECT_EQ(registry.Initialize(), Status::AlreadyInitialized);
        EXPECT_EQ(registry.Create(Target(), Detour(), Original()), Status::Ok);
    }

    // Takes one target through the registry's states and checks the status of each call made too
    // early, twice or with a null pointer.
    TEST_F(DetourRegistry, OperationOrder)
    {
        Hook::Registry registry;
        ASSERT_EQ(registry.Initialize(), Status::Ok);
        EXPECT_EQ(registry.Create(nullptr, Detour(), Original()), Status::InvalidArgument);
        EXPECT_EQ(registry.Create(Target(), nullptr, Original()), Status::InvalidArgument);
        EXPECT_EQ(registry.Enable(Target()), Status::NotCreated);
        ASSERT_EQ(registry.Create(Target(), Detour(), Original()), Status::Ok);
        EXPECT_EQ(registry.Create(Target(), Detour(), Original()), Status::AlreadyCreated);
        EXPECT_EQ(registry.Enable(Target()), Status::Ok);
        EXPECT_EQ(registry.Enable(Target()), Status::AlreadyEnabled);
        // Unlike Enable on a single target, EnableAll passes over a hook that is already enabled
        // and still returns Ok.
        EXPECT_EQ(registry.EnableAll(), Status::Ok);
        g_DetourCalls = 0;
        EXPECT_EQ(m_Function(3, 4), 17u + 1000);
        // A single detour call and a single added 1000 show that the repeated Create and Enable
        // calls did not stack a second hook.
        EXPECT_EQ(g_DetourCalls, 1);
    }

    TEST_F(DetourRegistry, CreateWithoutOriginalSlot)
    {
        Hook::Registry registry;
        ASSERT_EQ(registry.Initialize(), Status::Ok);
        // A null slot is allowed when the detour does not chain. The helper at 0x500 serves as the
        // detour, so the relative call function no longer runs.
        ASSERT_EQ(registry.Create(Target(), reinterpret_cast<void*>(m_Buffer.Function(0x500)), nullptr), Status::Ok);
        ASSERT_EQ(registry.Enable(Target()), Status::Ok);
        EXPECT_EQ(m_Function(3, 4), 7u); // now straight to rcx + rdx
    }

    // A slot of its own, because a detour that chains through g_Original would reach the other
    // hook's trampoline.
    Fn g_SecondOriginal = nullptr;
    // Adds a different amount than MarkingDetour, so the sum tells which detours ran.
    std::uint64_t GAME_CALL SecondDetour(std::uint64_t a, std::uint64_t b) { return g_SecondOriginal(a, b) + 20000; }

    TEST_F(DetourRegistry, EnableAllEnablesEveryPendingHookSharingABlock)
    {
        // Offset 0x100 lies clear of the first function, its extra code and the shared helpers.
        m_Buffer.Put(0x100, "48 8B 05 R32(800) 48 01 C8 C3"); // variable + a
        const Fn second = m_Buffer.Function(0x100);
        Hook::Registry registry;
        ASSERT_EQ(registry.Initialize(), Status::Ok);
        ASSERT_EQ(registry.Create(Target(), Detour(), Original()), Status::Ok);
        ASSERT_EQ(registry.Create(AsPointer(second), reinterpret_cast<void*>(&SecondDetour),
                                  reinterpret_cast<void**>(&g_SecondOriginal)),
                  Status::Ok);
        // The two trampolines sit in neighbouring slots of one block, in the order of creation.
        // The subtraction is unsigned, so a second slot below the first would give a huge value
        // and fail.
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(g_SecondOriginal) - reinterpret_cast<std::uintptr_t>(g_Original),
                  Hook::Registry::kSlotSize);
        // Create only prepares the trampolines; until EnableAll both functions still give their
        // plain results.
        EXPECT_EQ(m_Function(3, 4), 17u);
        EXPECT_EQ(second(3, 4), kVariable + 3);
        ASSERT_EQ(registry.EnableAll(), Status::Ok);
        EXPECT_EQ(m_Function(3, 4), 17u + 1000);
        EXPECT_EQ(second(3, 4), kVariable + 3 + 20000);
        EXPECT_EQ(registry.Enable(AsPointer(second)), Status::AlreadyEnabled);
    }

    // A function hooked by someone else first starts with their E9: hooking
    // it again relocates that jump, and both detours run.
    TEST_F(DetourRegistry, HookOverAnotherHook)
    {
        // Two separate registries stand for two independent users of the same target. Within one
        // registry the second Create would return AlreadyCreated.
        Hook::Registry first;
        Hook::Registry second;
        ASSERT_EQ(first.Initialize(), Status::Ok);
        ASSERT_EQ(second.Initialize(), Status::Ok);
        ASSERT_EQ(first.Create(Target(), Detour(), Original()), Status::Ok);
        ASSERT_EQ(first.Enable(Target()), Status::Ok);
        // Must come after the first Enable: the planner copies what is at the entry now, and that
        // has to be the first hook's jump.
        ASSERT_EQ(second.Create(Target(), reinterpret_cast<void*>(&SecondDetour),
                                reinterpret_cast<void**>(&g_SecondOriginal)),
                  Status::Ok);
        ASSERT_EQ(second.Enable(Target()), Status::Ok);
        g_DetourCalls = 0;
        // The call enters SecondDetour, whose trampoline holds the relocated jump to the first
        // hook. That leads to MarkingDetour and through its trampoline to the original: 17, then +
        // 1000, then + 20000.
        EXPECT_EQ(m_Function(3, 4), 17u + 1000 + 20000);
        // Starting from the second hook's trampoline leaves out SecondDetour but still passes
        // through the first hook.
        EXPECT_EQ(g_SecondOriginal(3, 4), 17u + 1000);
        // One call from each of the two checks above.
        EXPECT_EQ(g_DetourCalls, 2);
    }

    // The process-wide registry keeps its entries for the life of the test
    // program, so this target must stay mapped: its buffer is never freed
    // (a later buffer at the same address would read as already hooked). The
    // list keeps every such buffer reachable, so that a leak checker does not
    // report it.
    TEST(DetourProcessWide, Operations)
    {
        static auto* kept = new std::vector<CodeBuffer*>;  // never destroyed either
        auto* buffer = new CodeBuffer;
        // Stored before the fatal check below, so the buffer stays reachable even if the test ends
        // there.
        kept->push_back(buffer);
        ASSERT_TRUE(buffer->Ok());
        const Fn f = Build(*buffer, RunCases()[1]);
        void* target = AsPointer(f);
        void* detour = reinterpret_cast<void*>(&MarkingDetour);
        void** original = reinterpret_cast<void**>(&g_Original);
        // Either answer is accepted, since the registry is shared by the whole process and may
        // have been initialized before this test. The next call has to report AlreadyInitialized
        // in both situations.
        const Status first = Hook::Initialize();
        EXPECT_TRUE(first == Status::Ok || first == Status::AlreadyInitialized) << Hook::StatusText(first);
        EXPECT_EQ(Hook::Initialize(), Status::AlreadyInitialized);
        ASSERT_EQ(Hook::Create(target, detour, original), Status::Ok);
        EXPECT_EQ(Hook::Create(target, detour, original), Status::AlreadyCreated);
        ASSERT_EQ(Hook::Enable(target), Status::Ok);
        EXPECT_EQ(Hook::EnableAll(), Status::Ok);
        EXPECT_EQ(f(3, 4), 17u + 1000);
    }

    TEST(DetourStatus, EveryStatusHasItsOwnText)
    {
        std::set<std::string> texts;
        // Assumes that the status values run from 0 without gaps and that ProtectFailed is the
        // last. A status added after it has to be named here, or the final check below fails once
        // that status has a text of its own.
        const int last = static_cast<int>(Status::ProtectFailed);
        for (int i = 0; i <= last; ++i)
        {
            const std::string text = Hook::StatusText(static_cast<Status>(i));
            EXPECT_FALSE(text.empty());
            EXPECT_NE(text, "unknown status") << i;
            texts.insert(text);
        }
        // Two statuses with the same text would collapse into one set element and make the count
        // too small.
        EXPECT_EQ(texts.size(), static_cast<std::size_t>(last + 1));
        // A value just past the last status must get the fallback text rather than a read past the
        // known ones.
        EXPECT_STREQ(Hook::StatusText(static_cast<Status>(last + 1)), "unknown status");
    }
}
