// The branch trampoline: where the block goes (the search below the image and
// its end), the slots, absolute jumps and code allocations it hands out, the
// branches it writes at a site, run through to their destination, rel32
// displacements at and one past INT32_MIN/MAX, and every check that ends the
// process, with its text.
#include "game/BranchTrampoline.h"

#include "TestSupport.h"
#include "base/Log.h"
#include "platform/Abi.h"
#include "platform/Platform.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "AddressSpace.h"

namespace
{
    using namespace AddressSpace;
    using SKSE::BranchTrampoline;
    using ::testing::AllOf;
    using ::testing::HasSubstr;

    // The distance between neighbouring candidate blocks that these tests expect, and the
    // alignment they give their images. It must stay a power of two for AlignDown.
    constexpr std::uintptr_t kBlock = 0x10000;

    // The class never frees its blocks; the test does.
    void AdoptTrampoline(Mappings& memory, const BranchTrampoline& t)
    {
        // A trampoline whose Create failed has no block, so there is nothing to hand over for
        // unmapping.
        if (t.Valid())
            memory.Adopt(t.Base(), t.Size());
    }

    // The destination of the branches under test. Its result depends on the argument, so a correct
    // value shows both that the branch arrived and that the argument survived the trip.
    GAME_CALL std::int64_t Triple(std::int64_t x) { return 3 * x + 1; }
    using UnaryFn = std::int64_t(GAME_CALL*)(std::int64_t);

    std::int64_t CallAt(std::uintptr_t address, std::int64_t x) { return reinterpret_cast<UnaryFn>(address)(x); }



    // Builds the expected log line for one failed attempt: address and size as 16 hex digits, the
    // error as 8. EEXIST, which is 17 on Linux, ends the line with "(00000011)".
    std::string AttemptLine(std::uintptr_t address, std::size_t size, unsigned code)
    {
        char line[128];
        std::snprintf(line, sizeof(line), "trampoline alloc %016" PRIX64 "x%016" PRIX64 " failed (%08X)",
                      static_cast<std::uint64_t>(address), static_cast<std::uint64_t>(size), code);
        return line;
    }

    // In a death test's child: the fatal line is printed, and standard output,
    // where the log prints, goes to standard error, which the test matches.
    void StdoutToStderr()
    {
        Log::SetPrintLevel(Log::kLevelFatal);
        // Text still buffered has to leave through the old descriptor; after dup2 it would come
        // out on standard error and mix with the output being matched.
        std::fflush(stdout);
        ::dup2(STDERR_FILENO, STDOUT_FILENO);
    }

    ::testing::Matcher<const std::string&> FailedCheck(const std::string& text)
    {
        // The source line number is left open, but the condition is pinned on both sides by "): "
        // and the line end. That way "m_curAlloc" does not match a failure of "!m_curAlloc", nor
        // "m_base" a longer condition.
        return AllOf(HasSubstr("Assertion failed in "), HasSubstr("BranchTrampoline.cpp ("),
                     HasSubstr("): " + text + "\n"));
    }

    // A log file of its own, every level written to it, only fatal lines printed.
    class TrampolineTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The levels belong to the whole process, so they are saved before anything here can
            // fail: TearDown runs even after a fatal failure in SetUp and would otherwise restore
            // the zeros the members start with.
            m_Level = Log::LogLevel();
            m_Print = Log::PrintLevel();
            m_LogPath = m_Folder.Path() + "trampoline.log";
            ASSERT_EQ(Log::Open(m_LogPath), m_LogPath);
            Log::SetLogLevel(5);
            Log::SetPrintLevel(0);
        }
        void TearDown() override
        {
            // Closed here because m_Folder, destroyed after TearDown, deletes the folder that
            // holds the log.
            Log::Close();
            Log::SetLogLevel(m_Level);
            Log::SetPrintLevel(m_Print);
        }
        std::vector<std::string> LogLines() const { return TestSupport::ReadLines(m_LogPath); }

        // A 1 MB stand-in image at the top of a free range, with room below it.
        std::uintptr_t MakeImage(const FreeRange& range, Mappings& memory)
        {
            // With the 16 MB ranges used by the callers, a little under 15 MB stays free below the
            // image, room for more than 200 candidate blocks. The result is 0 when the mapping
            // fails, which callers must check.
            const std::uintptr_t image = AlignDown(range.end - 0x100000, kBlock);
            return memory.Map(image, 0x100000) ? image : 0;
        }

        TestSupport::TempFolder m_Folder;
        std::string m_LogPath;
        int m_Level = 0;
        int m_Print = 0;
    };

    // ---- where the block goes -------------------------------------------------------

    TEST_F(TrampolineTest, BlockIsPlacedDirectlyBelowTheImageAndCreatedOnce)
    {
        FreeRange range(0x1000000);
        Mappings memory;
        const std::uintptr_t image = MakeImage(range, memory);
        ASSERT_NE(image, 0u);

        BranchTrampoline t;
        EXPECT_FALSE(t.Valid());
        ASSERT_TRUE(t.Create(BranchTrampoline::kDefaultSize, image));
        AdoptTrampoline(memory, t);
        EXPECT_EQ(t.Base(), image - kBlock);
        EXPECT_EQ(t.Size(), 0x10000u);
        EXPECT_EQ(t.Used(), 0u);
        EXPECT_EQ(t.Remain(), 0x10000u);
        // A second Create keeps the block: no second allocation.
        ASSERT_TRUE(t.Create(BranchTrampoline::kDefaultSize, image - 0x100000));
        // The second call named an image 0x100000 lower, so a new search would have produced
        // another base.
        EXPECT_EQ(t.Base(), image - kBlock);
        // The first candidate was free, so no failed attempt was logged.
        EXPECT_TRUE(LogLines().empty());

        // The plug-in's two trampolines are two distinct objects.
        EXPECT_NE(&SKSE::BranchTrampolineInstance(), &SKSE::CodeTrampolineInstance());
        EXPECT_EQ(&SKSE::BranchTrampolineInstance(), &SKSE::BranchTrampolineInstance());
    }

    TEST_F(TrampolineTest, TakenBlocksAreSkippedWithOneWarningEach)
    {
        FreeRange range(0x1000000);
        Mappings memory;
        const std::uintptr_t image = MakeImage(range, memory);
        ASSERT_NE(image, 0u);
        // One mapping covers the three candidates nearest the image. The search runs downwards, so
        // it must fail at 1, 2 and 3 blocks below, in that order, and succeed at the fourth.
        ASSERT_TRUE(memory.Occupy(image - 3 * kBlock, 3 * kBlock));

        BranchTrampoline t;
        ASSERT_TRUE(t.Create(0x10000, image));
        AdoptTrampoline(memory, t);
        EXPECT_EQ(t.Base(), image - 4 * kBlock);
        EXPECT_EQ(LogLines(), (std::vector<std::string>{AttemptLine(image - kBlock, 0x10000, EEXIST),
                                                        AttemptLine(image - 2 * kBlock, 0x10000, EEXIST),
                                                        AttemptLine(image - 3 * kBlock, 0x10000, EEXIST)}));
    }

    // The second of the plug-in's trampolines passes over the first one's
    // block without trying it; a trampoline that is gone no longer counts.
    TEST_F(TrampolineTest, AnotherTrampolinesBlockIsPassedOverSilently)
    {
        FreeRange range(0x1000000);
        Mappings memory;
        const std::uintptr_t image = MakeImage(range, memory);
        ASSERT_NE(image, 0u);

        BranchTrampoline branch;
        ASSERT_TRUE(branch.Create(0x10000, image));
        AdoptTrampoline(memory, branch);
        {
            // Deliberately not adopted: its memory is unmapped by hand at the end of this scope,
            // just before the object itself goes. Both must be gone for the next search to find
            // the block free.
            BranchTrampoline code;
            ASSERT_TRUE(code.Create(0x10000, image));
            EXPECT_EQ(code.Base(), image - 2 * kBlock);
            // An attempt on the first trampoline's block would have failed with EEXIST and left a
            // line, so an empty log shows that the block was never tried.
            EXPECT_TRUE(LogLines().empty());
            ::munmap(reinterpret_cast<void*>(code.Base()), code.Size());
        }
        BranchTrampoline again;
        ASSERT_TRUE(again.Create(0x10000, image));
        AdoptTrampoline(memory, again);
        // The block directly below the image still belongs to the living first trampoline, so the
        // search lands on the one the inner trampoline gave up.
        EXPECT_EQ(again.Base(), image - 2 * kBlock);
    }

    // The last candidate is the block 0x78000000 bytes below the image.
    TEST_F(TrampolineTest, SearchEndsAtTheBlock0x78000000BelowTheImage)
    {
        constexpr std::uintptr_t kDistance = BranchTrampoline::kSearchDistance;
        constexpr std::size_t kCandidates = kDistance / kBlock; // 30720
        // The extra 2 MB hold the image block and whatever the rounding down to kBlock costs, so
        // the full search distance still fits below the image.
        FreeRange range(kDistance + 0x200000);
        ASSERT_NE(range.begin, 0u);

        struct Case
        {
            const char* name;
            std::uintptr_t occupied; // bytes taken directly below the image
            bool created;
            std::size_t warnings;
        };
        // In the first case only the block at image - kDistance is free, reached after 30719
        // failures. In the second that one is taken too, so all 30720 attempts fail.
        const Case cases[] = {
            {"lowest candidate free", kDistance - kBlock, true, kCandidates - 1},
            {"every candidate taken", kDistance, false, kCandidates},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            // The line counts below are per case, so they rely on the log starting empty when it
            // is opened again.
            ASSERT_EQ(Log::Open(m_LogPath), m_LogPath);
            Mappings memory;
            const std::uintptr_t image = AlignDown(range.end - kBlock, kBlock);
            ASSERT_TRUE(memory.Map(image, kBlock));
            // Almost 2 GB of address space, but reserved without access or commitment, so it takes
            // up addresses rather than memory.
            ASSERT_TRUE(memory.Occupy(image - c.occupied, c.occupied));

            BranchTrampoline t;
            EXPECT_EQ(t.Create(0x10000, image), c.created);
            AdoptTrampoline(memory, t);
            const std::vector<std::string> lines = LogLines();
            // One line for each taken candidate, plus the closing message when the search gives
            // up.
            ASSERT_EQ(lines.size(), c.warnings + (c.created ? 0 : 1));
            EXPECT_EQ(lines.front(), AttemptLine(image - kBlock, 0x10000, EEXIST));
            // Attempts are logged in search order, so entry n - 1 belongs to the block n steps
            // down. In the first case the last warning, number 30719, names image - 0x77FF0000,
            // one block above the one that is used.
            EXPECT_EQ(lines[c.warnings - 1], AttemptLine(image - c.warnings * kBlock, 0x10000, EEXIST));
            if (c.created)
            {
                EXPECT_EQ(t.Base(), image - kDistance);
            }
            else
            {
                EXPECT_FALSE(t.Valid());
                EXPECT_EQ(lines.back(), "couldn't allocate trampoline, no free space before image");
            }
        }
    }

    // ---- what it hands out ----------------------------------------------------------

    class TrampolineAtImage : public TrampolineTest
    {
    protected:
        void SetUp() override
        {
            TrampolineTest::SetUp();
            m_Image = MakeImage(m_Range, m_Memory);
            ASSERT_NE(m_Image, 0u);
            ASSERT_TRUE(m_Trampoline.Create(0x10000, m_Image));
            AdoptTrampoline(m_Memory, m_Trampoline);
        }
        // Code at the image, filled with int3 until a test writes it.
        std::uintptr_t Code(std::size_t offset, std::initializer_list<std::uint8_t> bytes)
        {
            const std::uintptr_t at = m_Image + offset;
            // 64 bytes are overwritten whatever the length of the code, so pieces that must
            // coexist need offsets at least that far apart and may not be longer. The filling also
            // wipes a branch that an earlier case left at the same offset, and running past the
            // written code traps.
            std::memset(reinterpret_cast<void*>(at), 0xCC, 64);
            std::memcpy(reinterpret_cast<void*>(at), bytes.begin(), bytes.size());
            return at;
        }
        // Consumes bytes so that exactly `remain` stay free.
        void LeaveFree(std::size_t remain)
        {
            auto* start = static_cast<std::uint8_t*>(m_Trampoline.StartAlloc());
            m_Trampoline.EndAlloc(start + m_Trampoline.Remain() - remain);
            ASSERT_EQ(m_Trampoline.Remain(), remain);
        }

        FreeRange m_Range{0x1000000};
        // Declared before m_Trampoline and so destroyed after it: the trampoline object is gone by
        // the time its block is unmapped.
        Mappings m_Memory;
        std::uintptr_t m_Image = 0;
        BranchTrampoline m_Trampoline;
    };

    TEST_F(TrampolineAtImage, IndirectBranchesGoThroughAnEightByteSlot)
    {
        struct Case
        {
            BranchTrampoline::Branch kind;
            // The byte after FF: 25 makes it a jump through a rip-relative slot, 15 a call through
            // one.
            std::uint8_t opcode;
        };
        for (const Case c : {Case{BranchTrampoline::Branch::Jump, 0x25}, Case{BranchTrampoline::Branch::Call, 0x15}})
        {
            SCOPED_TRACE(static_cast<int>(c.opcode));
            // Jump: the site is the function's entry. Call: sub rsp, 28h;
            // <site>; add rsp, 28h; ret.
            const bool call = c.kind == BranchTrampoline::Branch::Call;
            // The call needs a frame: 28h (40) bytes bring the stack back to 16-byte alignment and
            // cover the 32 bytes that the Windows x64 convention reserves for a callee. The jump
            // needs none, as the destination returns straight to the caller of the site.
            const std::uintptr_t function =
                call ? Code(0x100, {0x48, 0x83, 0xEC, 0x28, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0x48, 0x83, 0xC4, 0x28, 0xC3})
                     : Code(0x200, {0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC});
            // The sub instruction is 4 bytes long, so the 6-byte branch replaces exactly the six
            // CC bytes after it.
            const std::uintptr_t site = call ? function + 4 : function;
            // Has to be read before the write, which moves Used() on; the next slot starts where
            // the used bytes end.
            const std::uintptr_t slot = m_Trampoline.Base() + m_Trampoline.Used();
            const std::size_t used = m_Trampoline.Used();

            m_Trampoline.WriteIndirectBranch(site, reinterpret_cast<std::uintptr_t>(&Triple), c.kind);

            EXPECT_EQ(m_Trampoline.Used(), used + 8);
            EXPECT_EQ(BytesAt(site, 2), (std::vector<std::uint8_t>{0xFF, c.opcode}));
            // The displacement counts from the end of the 6-byte instruction and is stored after
            // its two opcode bytes. The trampoline lies below the image, so the value is negative
            // and both addresses are made signed before subtracting.
            EXPECT_EQ(static_cast<std::int64_t>(Rel32At(site + 2)),
                      static_cast<std::int64_t>(slot) - static_cast<std::int64_t>(site + 6));
            EXPECT_EQ(U64At(slot), reinterpret_cast<std::uint64_t>(&Triple));
            EXPECT_EQ(BytesAt(site + 6, 1)[0], call ? 0x48 : 0xCC) << "byte after the branch overwritten";
            // 3 * 5 + 1 = 16. In the call case the value also has to survive the add and ret that
            // follow the site.
            EXPECT_EQ(CallAt(function, 5), 16);
        }
    }

    TEST_F(TrampolineAtImage, RelativeJumpGoesThroughAFourteenByteAbsoluteJump)
    {
        const std::uintptr_t site = Code(0x300, {0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC});
        // The site's 5-byte E9 jump can span only about 2 GB, so it goes to this nearby address,
        // where a second jump carries the full 64-bit destination.
        const std::uintptr_t jump = m_Trampoline.Base() + m_Trampoline.Used();

        m_Trampoline.WriteRelativeJump(site, reinterpret_cast<std::uintptr_t>(&Triple));

        // 6 bytes of FF 25 with its displacement plus the 8-byte address.
        EXPECT_EQ(m_Trampoline.Used(), 14u);
        EXPECT_EQ(BytesAt(site, 1)[0], 0xE9);
        EXPECT_EQ(static_cast<std::int64_t>(Rel32At(site + 1)),
                  static_cast<std::int64_t>(jump) - static_cast<std::int64_t>(site + 5));
        EXPECT_EQ(BytesAt(site + 5, 1)[0], 0xCC);
        // A zero displacement makes the jump read its destination from the 8 bytes right behind
        // it.
        EXPECT_EQ(BytesAt(jump, 6), (std::vector<std::uint8_t>{0xFF, 0x25, 0, 0, 0, 0}));
        EXPECT_EQ(U64At(jump + 6), reinterpret_cast<std::uint64_t>(&Triple));
        EXPECT_EQ(CallAt(site, -2), -5);
    }

    TEST_F(TrampolineAtImage, CodeAllocationsHandOutWhatWasWritten)
    {
        auto* first = static_cast<std::uint8_t*>(m_Trampoline.StartAlloc());
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(first), m_Trampoline.Base());
        // EndAlloc takes the address one past the last byte written and derives the length from
        // it, here 10.
        m_Trampoline.EndAlloc(first + 10);
        EXPECT_EQ(m_Trampoline.Used(), 10u);

        auto* second = static_cast<std::uint8_t*>(m_Trampoline.StartAlloc());
        EXPECT_EQ(second, first + 10);
        // Ending at the start address closes the allocation without using anything. It still has
        // to be closed before the slot below can be taken.
        m_Trampoline.EndAlloc(second); // nothing emitted
        EXPECT_EQ(m_Trampoline.Used(), 10u);

        // A slot follows the code; then an allocation that fills the rest exactly.
        EXPECT_EQ(m_Trampoline.Allocate(8), first + 10);
        auto* third = static_cast<std::uint8_t*>(m_Trampoline.StartAlloc());
        m_Trampoline.EndAlloc(third + m_Trampoline.Remain());
        EXPECT_EQ(m_Trampoline.Remain(), 0u);
        // Allocate reports a full block with null; it is the branch writers that turn this into a
        // failed check, as the next test shows.
        EXPECT_EQ(m_Trampoline.Allocate(1), nullptr);
    }

    // ---- the checks -----------------------------------------------------------------

    TEST_F(TrampolineAtImage, SlotsAndJumpsNeedTheirWholeSize)
    {
        struct Case
        {
            const char* name;
            bool indirect;
            std::size_t remain;
            bool fits;
        };
        const Case cases[] = {
            {"slot, 8 free", true, 8, true},
            {"slot, 7 free", true, 7, false},
            {"absolute jump, 14 free", false, 14, true},
            {"absolute jump, 13 free", false, 13, false},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            BranchTrampoline t;
            // Each case uses up a trampoline, so it gets its own. Passing the fixture's base as
            // the image puts the new block below the fixture's, still close enough to the site for
            // a rel32.
            ASSERT_TRUE(t.Create(0x10000, m_Trampoline.Base()));
            AdoptTrampoline(m_Memory, t);
            auto* start = static_cast<std::uint8_t*>(t.StartAlloc());
            // Uses up all but c.remain bytes in one allocation. With 13 to be left, the end
            // address is 0x10000 - 13 = 65523 bytes past the start.
            t.EndAlloc(start + t.Remain() - c.remain);
            const std::uintptr_t site = Code(0x400, {0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC});
            const auto target = reinterpret_cast<std::uintptr_t>(&Triple);
            // Shared by both outcomes, so a case that fits and one that does not run exactly the
            // same call.
            auto write = [&] {
                if (c.indirect)
                    t.WriteIndirectBranch(site, target, BranchTrampoline::Branch::Jump);
                else
                    t.WriteRelativeJump(site, target);
            };
            if (c.fits)
            {
                write();
                EXPECT_EQ(t.Remain(), 0u);
                EXPECT_EQ(CallAt(site, 1), 4);
            }
            else
            {
                // The comma expression redirects the output before the write that is to fail. It
                // runs in a child process, so neither the redirection nor the exit touches this
                // one.
                EXPECT_EXIT((StdoutToStderr(), write()), ::testing::ExitedWithCode(255), FailedCheck("result"));
            }
        }
    }

    TEST_F(TrampolineAtImage, MisuseEndsTheProcessWithTheKitsConditionText)
    {
        const std::uintptr_t site = Code(0x500, {0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC});
        const auto target = reinterpret_cast<std::uintptr_t>(&Triple);
        BranchTrampoline none; // Create was never called, or failed

        EXPECT_EXIT((StdoutToStderr(), none.StartAlloc()), ::testing::ExitedWithCode(255), FailedCheck("m_base"));
        EXPECT_EXIT((StdoutToStderr(), none.WriteIndirectBranch(site, target, BranchTrampoline::Branch::Call)),
                    ::testing::ExitedWithCode(255), FailedCheck("m_base"));
        EXPECT_EXIT((StdoutToStderr(), none.WriteRelativeJump(site, target)), ::testing::ExitedWithCode(255),
                    FailedCheck("m_base"));
        // No StartAlloc came before, so there is no open allocation to end, even though the
        // address is inside the block.
        EXPECT_EXIT((StdoutToStderr(), m_Trampoline.EndAlloc(reinterpret_cast<void*>(m_Trampoline.Base()))),
                    ::testing::ExitedWithCode(255), FailedCheck("m_curAlloc"));

        // Stays open for the next four checks. Each of them fails in a child process, so here the
        // allocation is still open when it is finally ended below.
        auto* open = static_cast<std::uint8_t*>(m_Trampoline.StartAlloc());
        EXPECT_EXIT((StdoutToStderr(), m_Trampoline.StartAlloc()), ::testing::ExitedWithCode(255),
                    FailedCheck("!m_curAlloc"));
        // A slot while code is being emitted would land inside that code.
        EXPECT_EXIT((StdoutToStderr(), m_Trampoline.WriteIndirectBranch(site, target, BranchTrampoline::Branch::Jump)),
                    ::testing::ExitedWithCode(255), FailedCheck("!m_curAlloc"));
        // One byte more than is free; the previous tests show that ending exactly at the limit is
        // accepted.
        EXPECT_EXIT((StdoutToStderr(), m_Trampoline.EndAlloc(open + m_Trampoline.Remain() + 1)),
                    ::testing::ExitedWithCode(255), FailedCheck("len <= Remain()"));
        // An end before the start gives a length of -1, which is huge as an unsigned value, so the
        // same upper bound rejects it.
        EXPECT_EXIT((StdoutToStderr(), m_Trampoline.EndAlloc(open - 1)), ::testing::ExitedWithCode(255),
                    FailedCheck("len <= Remain()"));
        m_Trampoline.EndAlloc(open);
        EXPECT_EQ(BytesAt(site, 6), std::vector<std::uint8_t>(6, 0xCC));
    }

    // rel32 from the end of the site's branch to the slot or absolute jump, at
    // and one past each end of the signed 32-bit range. In range the branch
    // is run; out of range the process ends with the displacement check.
    TEST_F(TrampolineTest, DisplacementBoundaries)
    {
        // 4.5 GB of free address space with the image (and the trampoline
        // below it) in the middle, so that sites 2 GB away on either side can
        // be mapped.
        FreeRange range(0x120000000);
        ASSERT_NE(range.begin, 0u);
        Mappings memory;
        // 0x90000000 is 2.25 GB, half of the range. The farthest site is about 0x80000000 away,
        // which leaves roughly 256 MB at each end for the trampoline block, the instruction length
        // and the rounding of the site's mapping.
        const std::uintptr_t image = AlignDown(range.begin + 0x90000000, kBlock);
        ASSERT_TRUE(memory.Map(image, kBlock));
        BranchTrampoline t;
        ASSERT_TRUE(t.Create(0x10000, image));
        AdoptTrampoline(memory, t);

        struct Case
        {
            const char* name;
            bool indirect;
            std::int64_t displacement;
            bool fits;
        };
        // A positive displacement puts the site below the trampoline, a negative one above it, so
        // the cases test both directions for both branch forms.
        const Case cases[] = {
            {"FF 25 at INT32_MAX", true, INT32_MAX, true},
            {"FF 25 at INT32_MAX + 1", true, std::int64_t{INT32_MAX} + 1, false},
            {"FF 25 at INT32_MIN", true, INT32_MIN, true},
            {"FF 25 at INT32_MIN - 1", true, std::int64_t{INT32_MIN} - 1, false},
            {"E9 at INT32_MAX", false, INT32_MAX, true},
            {"E9 at INT32_MAX + 1", false, std::int64_t{INT32_MAX} + 1, false},
            {"E9 at INT32_MIN", false, INT32_MIN, true},
            {"E9 at INT32_MIN - 1", false, std::int64_t{INT32_MIN} - 1, false},
        };
        const auto target = reinterpret_cast<std::uintptr_t>(&Triple);
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            const std::size_t length = c.indirect ? 6 : 5;
            // Worked out anew for each case, because a branch that fits uses up 8 or 14 bytes of
            // the trampoline. A rejected one uses none here, as it runs in a child process.
            const std::uintptr_t next = t.Base() + t.Used(); // the slot or jump it will get
            // Solves displacement = next - (site + length) for the site. For FF 25 at INT32_MAX
            // this is next - 6 - 0x7FFFFFFF = next - 0x80000005. A negative displacement wraps in
            // the unsigned subtraction and so moves the site up by its magnitude.
            const std::uintptr_t site = next - length - static_cast<std::uintptr_t>(c.displacement);
            Mappings sitePage;
            // Two blocks, since a branch starting in the last bytes of one runs into the next. The
            // mapping is released at the end of each pass because neighbouring cases differ by a
            // byte or so and need the same addresses again.
            auto* page = sitePage.Map(AlignDown(site, kBlock), 2 * kBlock);
            ASSERT_NE(page, nullptr);
            std::memset(page, 0xCC, 2 * kBlock);
            auto write = [&] {
                if (c.indirect)
                    t.WriteIndirectBranch(site, target, BranchTrampoline::Branch::Jump);
                else
                    t.WriteRelativeJump(site, target);
            };
            if (c.fits)
            {
                write();
                // Both forms end in their rel32: offset 2 of the 6-byte branch, offset 1 of the
                // 5-byte one.
                EXPECT_EQ(Rel32At(site + length - 4), static_cast<std::int32_t>(c.displacement));
                // 3 * 7 + 1 = 22; running the branch confirms that the processor reads the extreme
                // displacement the same way as the arithmetic above.
                EXPECT_EQ(CallAt(site, 7), 22);
            }
            else
            {
                // One past the range, the value cut to 32 bits would change sign and point about 4
                // GB away from the intended address, so the write has to stop instead.
                EXPECT_EXIT((StdoutToStderr(), write()), ::testing::ExitedWithCode(255),
                            FailedCheck("(trampolineDispl >= _I32_MIN) && (trampolineDispl <= _I32_MAX)"));
            }
        }
    }
}
