// Code writes, call redirects and detours, proven by running the patched code:
// call sites of each supported form are laid out in executable memory,
// redirected and called; the hook sees the arguments, the saved entry is the
// replaced callee and chaining through it reaches the original. Unsupported
// forms and a site without a free page within reach stay untouched.
#include "game/CodePatch.h"

#include "hook/Detour.h"
#include "platform/Abi.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <utility>
#include <vector>

#include "AddressSpace.h"

namespace
{
    using namespace AddressSpace;
    using Bytes = std::vector<std::uint8_t>;
    using Fn4 = std::int64_t(GAME_CALL*)(std::int64_t, std::int64_t, std::int64_t, std::int64_t);

    // ---- address space --------------------------------------------------------------

    // Where a redirected site's relative call or jump now goes.
    std::uintptr_t RelativeTarget(std::uintptr_t site) { return site + 5 + static_cast<std::intptr_t>(Rel32At(site + 1)); }

    // ---- the callees and hooks --------------------------------------------------------

    struct Record
    {
        int count = 0;
        std::array<std::int64_t, 4> args{};
    };

    Record g_Original;
    Record g_Hook1;
    Record g_Hook2;
    void* g_Saved1 = nullptr;
    void* g_Saved2 = nullptr;

    void Note(Record& r, std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d)
    {
        ++r.count;
        r.args = {a, b, c, d};
    }

    GAME_CALL std::int64_t Original(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d)
    {
        Note(g_Original, a, b, c, d);
        return a + 10 * b + 100 * c + 1000 * d;
    }

    GAME_CALL std::int64_t Hook1(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d)
    {
        Note(g_Hook1, a, b, c, d);
        return reinterpret_cast<Fn4>(g_Saved1)(a, b, c, d) + 100000;
    }

    GAME_CALL std::int64_t Hook2(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d)
    {
        Note(g_Hook2, a, b, c, d);
        return reinterpret_cast<Fn4>(g_Saved2)(a, b, c, d) + 1000000;
    }

    // A virtual-call hook: the callee depends on the object, nothing is chained.
    GAME_CALL std::int64_t VirtualHook(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d)
    {
        Note(g_Hook1, a, b, c, d);
        return 7777;
    }

    std::uintptr_t Address(Fn4 fn) { return reinterpret_cast<std::uintptr_t>(fn); }

    // ---- call sites -----------------------------------------------------------------------

    // 64 KB of code in the middle of a 4.25 GB free range, so that the whole
    // redirect window of every site in it is free address space.
    class RedirectTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_NE(m_Range.begin, 0u);
            m_Code = m_Memory.Map(AlignDown(m_Range.begin + 0x88000000, 0x10000), 0x10000);
            ASSERT_NE(m_Code, nullptr);
            std::memset(m_Code, 0xCC, 0x10000);
            // An absolute jump to Original within rel32 reach of every site.
            m_Thunk = Put(0x0, {0xFF, 0x25, 0, 0, 0, 0});
            const std::uint64_t original = Address(&Original);
            std::memcpy(m_Code + 6, &original, sizeof(original));
            g_Original = {};
            g_Hook1 = {};
            g_Hook2 = {};
            g_Saved1 = g_Saved2 = nullptr;
        }
        void TearDown() override { m_Memory.Release(); }

        std::uintptr_t Put(std::size_t offset, std::initializer_list<std::uint8_t> bytes)
        {
            std::memcpy(m_Code + offset, bytes.begin(), bytes.size());
            return reinterpret_cast<std::uintptr_t>(m_Code + offset);
        }
        // The rel32 at `at`, which ends its instruction, pointed at `target`.
        static void PutRel32(std::uintptr_t at, std::uintptr_t target)
        {
            const auto rel = static_cast<std::int32_t>(static_cast<std::int64_t>(target) -
                                                       static_cast<std::int64_t>(at + 4));
            std::memcpy(reinterpret_cast<void*>(at), &rel, sizeof(rel));
        }

        // sub rsp, 28h; E8 rel32 -> thunk; add rsp, 28h; ret. Returns the function; site at +4.
        std::uintptr_t RelativeCaller(std::size_t offset)
        {
            const std::uintptr_t f = Put(offset, {0x48, 0x83, 0xEC, 0x28, 0xE8, 0, 0, 0, 0, 0x48, 0x83, 0xC4, 0x28, 0xC3});
            PutRel32(f + 5, m_Thunk);
            return f;
        }
        // E9 rel32 -> thunk: a tail jump at the function's entry (site at +0).
        std::uintptr_t RelativeJumper(std::size_t offset)
        {
            const std::uintptr_t f = Put(offset, {0xE9, 0, 0, 0, 0});
            PutRel32(f + 1, m_Thunk);
            return f;
        }
        // sub rsp, 28h; FF 15 rel32 -> slot (holding `pointer`); add rsp, 28h; ret. Site at +4.
        std::uintptr_t PointerCaller(std::size_t offset, std::size_t slotOffset, std::uint64_t pointer)
        {
            const std::uintptr_t f =
                Put(offset, {0x48, 0x83, 0xEC, 0x28, 0xFF, 0x15, 0, 0, 0, 0, 0x48, 0x83, 0xC4, 0x28, 0xC3});
            const std::uintptr_t slot = reinterpret_cast<std::uintptr_t>(m_Code + slotOffset);
            std::memcpy(reinterpret_cast<void*>(slot), &pointer, sizeof(pointer));
            PutRel32(f + 6, slot);
            return f;
        }
        // push rbx, rbp, rsi, rdi; sub rsp, 28h; mov <reg>, table; call [<reg> + 100h];
        // add rsp, 28h; pop rdi, rsi, rbp, rbx; ret. Site at +8 + 10.
        std::uintptr_t VirtualCaller(std::size_t offset, int reg, std::uintptr_t table)
        {
            const std::uintptr_t f = Put(offset, {0x53, 0x55, 0x56, 0x57, 0x48, 0x83, 0xEC, 0x28, 0x48,
                                                  static_cast<std::uint8_t>(0xB8 + reg), 0, 0, 0, 0, 0, 0, 0, 0,
                                                  0xFF, static_cast<std::uint8_t>(0x90 + reg), 0x00, 0x01, 0x00, 0x00,
                                                  0x48, 0x83, 0xC4, 0x28, 0x5F, 0x5E, 0x5D, 0x5B, 0xC3});
            const std::uint64_t t = table;
            std::memcpy(reinterpret_cast<void*>(f + 10), &t, sizeof(t));
            return f;
        }

        static std::int64_t Call(std::uintptr_t f, std::int64_t a = 1, std::int64_t b = 2, std::int64_t c = 3,
                                 std::int64_t d = 4)
        {
            return reinterpret_cast<Fn4>(f)(a, b, c, d);
        }

        // The page a redirected site now calls, released with the test.
        std::uintptr_t PageOf(std::uintptr_t site)
        {
            const std::uintptr_t page = RelativeTarget(site);
            m_Memory.Adopt(page, Patch::kRedirectPageSize);
            return page;
        }

        void ExpectJumpTo(std::uintptr_t page, std::uintptr_t hook)
        {
            EXPECT_EQ(BytesAt(page, 6), (Bytes{0xFF, 0x25, 0, 0, 0, 0}));
            EXPECT_EQ(U64At(page + 6), hook);
        }

        FreeRange m_Range{0x110000000};
        Mappings m_Memory;
        std::uint8_t* m_Code = nullptr;
        std::uintptr_t m_Thunk = 0;
    };

    TEST_F(RedirectTest, RelativeCallAndJumpReachTheHookWhichChainsToTheReplacedCallee)
    {
        struct Case
        {
            const char* name;
            std::uintptr_t function;
            std::uintptr_t site;
            std::uint8_t opcode;
        };
        const std::uintptr_t caller = RelativeCaller(0x100);
        const std::uintptr_t jumper = RelativeJumper(0x200);
        for (const Case& c : {Case{"E8 call", caller, caller + 4, 0xE8}, Case{"E9 jump", jumper, jumper, 0xE9}})
        {
            SCOPED_TRACE(c.name);
            g_Original = {};
            g_Hook1 = {};
            ASSERT_EQ(Call(c.function), 4321);

            ASSERT_TRUE(Patch::RedirectCall(c.site, &g_Saved1, Address(&Hook1)));

            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(g_Saved1), m_Thunk);
            EXPECT_EQ(BytesAt(c.site, 1)[0], c.opcode);
            ExpectJumpTo(PageOf(c.site), Address(&Hook1));
            EXPECT_EQ(Call(c.function, 5, 6, 7, 8), 100000 + 8765);
            EXPECT_EQ(g_Hook1.count, 1);
            EXPECT_EQ(g_Hook1.args, (std::array<std::int64_t, 4>{5, 6, 7, 8}));
            EXPECT_EQ(g_Original.count, 2);
            EXPECT_EQ(g_Original.args, (std::array<std::int64_t, 4>{5, 6, 7, 8}));
        }
    }

    // The known trap: the callee of FF 15 is the pointer in the slot, not the slot.
    TEST_F(RedirectTest, PointerCallSavesThePointerInTheSlotAndBecomesE8Nop)
    {
        const std::uintptr_t f = PointerCaller(0x100, 0x180, Address(&Original));
        const std::uintptr_t site = f + 4;
        ASSERT_EQ(Call(f), 4321);

        ASSERT_TRUE(Patch::RedirectCall(site, &g_Saved1, Address(&Hook1)));

        ASSERT_EQ(reinterpret_cast<std::uintptr_t>(g_Saved1), Address(&Original));
        EXPECT_EQ(BytesAt(site, 1)[0], 0xE8);
        EXPECT_EQ(BytesAt(site + 5, 2), (Bytes{0x90, 0x48})) << "one nop, then the caller's own code";
        ExpectJumpTo(PageOf(site), Address(&Hook1));
        EXPECT_EQ(Call(f, 9, 0, 0, 1), 100000 + 1009);
        EXPECT_EQ(g_Hook1.args, (std::array<std::int64_t, 4>{9, 0, 0, 1}));
        EXPECT_EQ(g_Original.count, 2);
    }

    // Every register form of call [reg + disp32] but rsp (FF 94 takes a SIB
    // byte). The hook sees the registers exactly as the virtual callee did.
    TEST_F(RedirectTest, VirtualCallsReachTheHookWithTheCalleesArgumentsAndSaveNothing)
    {
        const std::uintptr_t table = reinterpret_cast<std::uintptr_t>(m_Code + 0x8000);
        const std::uint64_t original = Address(&Original);
        std::memcpy(m_Code + 0x8000 + 0x100, &original, sizeof(original));
        void* const untouched = reinterpret_cast<void*>(0x5A5A5A5A);
        std::size_t offset = 0x100;
        for (int reg : {0, 1, 2, 3, 5, 6, 7})
        {
            SCOPED_TRACE(reg);
            const std::uintptr_t f = VirtualCaller(offset, reg, table);
            const std::uintptr_t site = f + 18;
            offset += 0x80;
            g_Original = {};
            g_Hook1 = {};
            ASSERT_EQ(BytesAt(site, 2), (Bytes{0xFF, static_cast<std::uint8_t>(0x90 + reg)}));
            Call(f, 11, 22, 33, 44);
            ASSERT_EQ(g_Original.count, 1);

            void* saved = untouched;
            ASSERT_TRUE(Patch::RedirectCall(site, &saved, Address(&VirtualHook)));

            EXPECT_EQ(saved, untouched);
            EXPECT_EQ(BytesAt(site, 1)[0], 0xE8);
            EXPECT_EQ(BytesAt(site + 5, 2), (Bytes{0x90, 0x48}));
            ExpectJumpTo(PageOf(site), Address(&VirtualHook));
            EXPECT_EQ(Call(f, 11, 22, 33, 44), 7777);
            EXPECT_EQ(g_Original.count, 1) << "the virtual callee is no longer called";
            EXPECT_EQ(g_Hook1.args, g_Original.args);
        }
    }

    TEST_F(RedirectTest, ASecondRedirectChainsThroughTheFirstPage)
    {
        const std::uintptr_t f = RelativeCaller(0x100);
        ASSERT_TRUE(Patch::RedirectCall(f + 4, &g_Saved1, Address(&Hook1)));
        const std::uintptr_t firstPage = PageOf(f + 4);
        ASSERT_TRUE(Patch::RedirectCall(f + 4, &g_Saved2, Address(&Hook2)));

        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(g_Saved2), firstPage);
        EXPECT_NE(PageOf(f + 4), firstPage);
        EXPECT_EQ(Call(f), 1000000 + 100000 + 4321);
        EXPECT_EQ(g_Hook2.count, 1);
        EXPECT_EQ(g_Hook1.count, 1);
        EXPECT_EQ(g_Original.count, 1);
        EXPECT_EQ(g_Original.args, (std::array<std::int64_t, 4>{1, 2, 3, 4}));
    }

    TEST_F(RedirectTest, SavedEntryTakesTheDisplacementAsSigned)
    {
        struct Case
        {
            const char* name;
            std::int32_t displacement;
        };
        const Case cases[] = {
            {"zero", 0},
            {"minus one", -1},
            {"INT32_MAX", std::numeric_limits<std::int32_t>::max()},
            {"INT32_MIN", std::numeric_limits<std::int32_t>::min()},
        };
        std::size_t offset = 0x100;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            const std::uintptr_t site = Put(offset, {0xE8, 0, 0, 0, 0});
            std::memcpy(m_Code + offset + 1, &c.displacement, sizeof(c.displacement));
            offset += 0x10;
            void* saved = nullptr;
            ASSERT_TRUE(Patch::RedirectCall(site, &saved, Address(&Hook1)));
            PageOf(site);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(saved),
                      static_cast<std::uintptr_t>(static_cast<std::int64_t>(site) + 5 + c.displacement));
        }
        // FF 15 with its slot before the site.
        const std::uintptr_t site = Put(0x400, {0xFF, 0x15, 0, 0, 0, 0});
        const std::uint64_t pointer = 0x1122334455667788;
        std::memcpy(m_Code + 0x380, &pointer, sizeof(pointer));
        PutRel32(site + 2, reinterpret_cast<std::uintptr_t>(m_Code + 0x380));
        ASSERT_LT(Rel32At(site + 2), 0);
        void* saved = nullptr;
        ASSERT_TRUE(Patch::RedirectCall(site, &saved, Address(&Hook1)));
        PageOf(site);
        EXPECT_EQ(reinterpret_cast<std::uint64_t>(saved), pointer);
    }

    TEST_F(RedirectTest, OtherInstructionsAreLeftAlone)
    {
        struct Case
        {
            const char* name;
            Bytes bytes;
        };
        const Case cases[] = {
            {"FF 94: call [rsp + disp32] (SIB form)", {0xFF, 0x94, 0x24, 0x00, 0x01, 0x00, 0x00}},
            {"FF 10: call [rax]", {0xFF, 0x10, 0x90, 0x90, 0x90, 0x90}},
            {"FF 50 18: call [rax + disp8]", {0xFF, 0x50, 0x18, 0x90, 0x90, 0x90}},
            {"FF D0: call rax", {0xFF, 0xD0, 0x90, 0x90, 0x90, 0x90}},
            {"FF 25: jmp [rip + disp32]", {0xFF, 0x25, 0x10, 0x00, 0x00, 0x00}},
            {"FF 98: far call", {0xFF, 0x98, 0x00, 0x01, 0x00, 0x00}},
            {"90: nop", {0x90, 0x90, 0x90, 0x90, 0x90, 0x90}},
            {"E7: neighbour of E8", {0xE7, 0x00, 0x00, 0x00, 0x00, 0x00}},
            {"EA: neighbour of E9", {0xEA, 0x00, 0x00, 0x00, 0x00, 0x00}},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            std::memcpy(m_Code + 0x100, c.bytes.data(), c.bytes.size());
            const std::uintptr_t site = reinterpret_cast<std::uintptr_t>(m_Code + 0x100);
            void* saved = &g_Hook1;
            EXPECT_FALSE(Patch::RedirectCall(site, &saved, Address(&Hook1)));
            EXPECT_EQ(BytesAt(site, c.bytes.size()), c.bytes);
            EXPECT_EQ(saved, &g_Hook1);
        }
    }

    // The page goes to the first free candidate, and the window ends where it
    // says: with every candidate taken the site stays as it was; with only
    // the last one free the page lands there.
    TEST_F(RedirectTest, RedirectPageIsTheFirstFreeCandidateOfTheWindow)
    {
        const std::uintptr_t f = RelativeCaller(0x100);
        const std::uintptr_t site = f + 4;
        const Patch::RedirectWindow window = Patch::RedirectPageWindow(site);
        const std::uintptr_t step = Patch::kRedirectPageStep;

        ASSERT_TRUE(Patch::RedirectCall(site, &g_Saved1, Address(&Hook1)));
        EXPECT_EQ(PageOf(site), window.first);

        Mappings taken;
        ASSERT_TRUE(taken.Occupy(window.first + step, 4096));
        ASSERT_TRUE(Patch::RedirectCall(site, &g_Saved2, Address(&Hook2)));
        EXPECT_EQ(PageOf(site), window.first + 2 * step);
        EXPECT_EQ(Call(f), 1000000 + 100000 + 4321);
    }

    TEST_F(RedirectTest, NoFreePageWithinReachLeavesTheSiteUnchanged)
    {
        const std::uintptr_t f = RelativeCaller(0x100);
        const std::uintptr_t site = f + 4;
        const Bytes before = BytesAt(site, 5);
        const Patch::RedirectWindow window = Patch::RedirectPageWindow(site);
        const std::uintptr_t step = Patch::kRedirectPageStep;
        const std::uintptr_t last = window.end - step;

        // Everything around the window is free (the range is), so a search
        // that started lower or went further would find a page.
        Mappings taken;
        const auto code = reinterpret_cast<std::uintptr_t>(m_Code);
        std::size_t count = 0;
        for (std::uintptr_t candidate = window.first; candidate < window.end; candidate += step, ++count)
        {
            if (candidate >= code && candidate < code + 0x10000)
                continue; // inside the code itself: taken already
            ASSERT_TRUE(taken.Occupy(candidate, 4096)) << std::hex << candidate;
        }
        ASSERT_EQ(count, 4094u);

        void* saved = &g_Hook2;
        EXPECT_FALSE(Patch::RedirectCall(site, &saved, Address(&Hook1)));
        EXPECT_EQ(BytesAt(site, 5), before);
        EXPECT_EQ(saved, &g_Hook2);
        EXPECT_EQ(Call(f), 4321);

        // Free only the last candidate: the page lands there.
        ::munmap(reinterpret_cast<void*>(last), 4096);
        ASSERT_TRUE(Patch::RedirectCall(site, &g_Saved1, Address(&Hook1)));
        EXPECT_EQ(RelativeTarget(site), last);
        EXPECT_EQ(Call(f), 100000 + 4321);
    }

    // A = site rounded up to 1 MB; candidates from A - 0x7FF00000 (not below
    // 0x400000) while below A + 0x7FF00000 (A on overflow). Every candidate is
    // in rel32 reach of the site.
    TEST(RedirectPageWindow, EdgesOfTheWindow)
    {
        struct Case
        {
            std::uintptr_t site;
            std::uintptr_t first;
            std::uintptr_t end;
        };
        const Case cases[] = {
            {0x140000000, 0x0C0100000, 0x1BFF00000},                     // aligned: A is the site
            {0x140000001, 0x0C0200000, 0x1C0000000},                     // rounded up
            {0x1400FFFFF, 0x0C0200000, 0x1C0000000},                     // last address before the next megabyte
            {0x080300000, 0x000400000, 0x100200000},                     // A - reach is exactly the floor
            {0x080200000, 0x000400000, 0x100100000},                     // A - reach below the floor
            {0x07FF00000, 0x000400000, 0x0FFE00000},                     // A - reach is 0
            {0x07FEFFFFF, 0x000400000, 0x0FFE00000},                     // rounds up to 0x7FF00000
            {0x07FE00000, 0x000400000, 0x0FFD00000},                     // A below 0x7FF00000
            {0x000001000, 0x000400000, 0x080000000},                     // low site
            {0xFFFFFFFFFFE00000, 0xFFFFFFFF7FF00000, 0xFFFFFFFFFFE00000}, // A + reach overflows: end is A
            {0xFFFFFFFFFFF00001, 0, 0},                                  // A itself would overflow: no window
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(::testing::Message() << std::hex << c.site);
            const Patch::RedirectWindow w = Patch::RedirectPageWindow(c.site);
            EXPECT_EQ(w.first, c.first);
            EXPECT_EQ(w.end, c.end);
            if (w.first < w.end)
            {
                const std::int64_t lowest = static_cast<std::int64_t>(w.first - (c.site + 5));
                const std::int64_t highest = static_cast<std::int64_t>(w.end - Patch::kRedirectPageStep - (c.site + 5));
                EXPECT_GE(lowest, std::numeric_limits<std::int32_t>::min());
                EXPECT_LE(highest, std::numeric_limits<std::int32_t>::max());
            }
        }
    }

    // ---- code writes ------------------------------------------------------------------

    TEST(WriteCodeBytes, WritesExactlyTheBytesIntoReadOnlyCode)
    {
        auto* page = static_cast<std::uint8_t*>(Platform::Allocate(4096));
        ASSERT_NE(page, nullptr);
        std::memset(page, 0xCC, 4096);
        ASSERT_TRUE(Platform::Protect(page, 4096, Platform::Protection::ReadExecute, nullptr));

        EXPECT_TRUE(Patch::WriteCodeBytes(reinterpret_cast<std::uintptr_t>(page + 0x10), {0x90, 0x90, 0x06}));
        const std::uint8_t bytes[] = {0xE8, 0x01, 0x02, 0x03, 0x04};
        EXPECT_TRUE(Patch::WriteCodeBytes(reinterpret_cast<std::uintptr_t>(page + 0xFFB), bytes));
        EXPECT_TRUE(Patch::WriteCodeBytes(reinterpret_cast<std::uintptr_t>(page + 0x20), {}));

        EXPECT_EQ(BytesAt(reinterpret_cast<std::uintptr_t>(page + 0x0F), 5), (Bytes{0xCC, 0x90, 0x90, 0x06, 0xCC}));
        EXPECT_EQ(BytesAt(reinterpret_cast<std::uintptr_t>(page + 0xFFA), 6), (Bytes{0xCC, 0xE8, 1, 2, 3, 4}));
        EXPECT_EQ(page[0x20], 0xCC);
        Platform::Free(page, 4096);
    }

    TEST(WriteCodeBytes, UnmappedCodeIsReportedNotWritten)
    {
        FreeRange hole(0x10000);
        ASSERT_NE(hole.begin, 0u);
        EXPECT_FALSE(Patch::WriteCodeBytes(hole.begin + 0x100, {0x90}));
    }

    // ---- detours ------------------------------------------------------------------------

    using Fn1 = std::int64_t(GAME_CALL*)(std::int64_t);
    void* g_DetourSaved = nullptr;

    GAME_CALL std::int64_t DetourHook(std::int64_t x) { return reinterpret_cast<Fn1>(g_DetourSaved)(x) + 1000; }

    TEST(DetourFunction, DetoursAndChainsToTheRelocatedOriginal)
    {
        // A detour layer already initialised elsewhere is used as it is.
        Hook::Initialize();

        auto* code = static_cast<std::uint8_t*>(Platform::Allocate(4096));
        ASSERT_NE(code, nullptr);
        std::memset(code, 0xCC, 4096);
        // lea rax, [rcx + rcx*2]; add rax, 7; ret
        const std::uint8_t body[] = {0x48, 0x8D, 0x04, 0x49, 0x48, 0x83, 0xC0, 0x07, 0xC3};
        std::memcpy(code, body, sizeof(body));
        // ret: nothing to move out of the way
        code[0x100] = 0xC3;
        const auto target = reinterpret_cast<std::uintptr_t>(code);
        const auto fn = reinterpret_cast<Fn1>(code);
        ASSERT_EQ(fn(5), 22);

        ASSERT_TRUE(Patch::DetourFunction(target, reinterpret_cast<std::uintptr_t>(&DetourHook), &g_DetourSaved));
        ASSERT_NE(g_DetourSaved, nullptr);
        EXPECT_EQ(fn(5), 1022);
        EXPECT_EQ(reinterpret_cast<Fn1>(g_DetourSaved)(5), 22);

        void* again = nullptr;
        EXPECT_FALSE(Patch::DetourFunction(target, reinterpret_cast<std::uintptr_t>(&DetourHook), &again));
        EXPECT_EQ(again, nullptr);
        void* tooShort = nullptr;
        EXPECT_FALSE(
            Patch::DetourFunction(target + 0x100, reinterpret_cast<std::uintptr_t>(&DetourHook), &tooShort));
        EXPECT_EQ(tooShort, nullptr);
        EXPECT_EQ(code[0x100], 0xC3);
        EXPECT_EQ(fn(1), 1010);
    }
}
