// The six stubs, run in place: each game site is laid out inside a small
// generated function that loads chosen register values, runs the site's bytes
// (first as the game has them, then patched) and records what the game's code
// after the site would see. The hooks are reached through a probe that notes
// the stack pointer at entry, uses its home area and then destroys every
// register a called function may destroy, so that the stubs' own register and
// stack discipline is what the test observes.
#include "wiring/Stubs.h"

#include "base/Log.h"
#include "game/BranchTrampoline.h"
#include "platform/Abi.h"
#include "platform/Platform.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "AddressSpace.h"

#define XBYAK_NO_OP_NAMES
#include <xbyak/xbyak.h>

namespace
{
    using namespace AddressSpace;
    using Bytes = std::vector<std::uint8_t>;
    using Patch::Stub;
    using SKSE::BranchTrampoline;

    constexpr std::uintptr_t kBlock = 0x10000;
    constexpr std::uint64_t kPoison = 0xDEADBEEF7FC00000; // low half: a quiet NaN as a float

    std::uint32_t Bits(float f)
    {
        std::uint32_t u;
        std::memcpy(&u, &f, sizeof(u));
        return u;
    }

    // Registers before the site, and what the code after the site finds.
    struct Frame
    {
        std::uint64_t rax, rbx, rcx, rdx, r8, r9, r14;
        float xmm0;
        std::uint32_t pad0;
        std::uint64_t outRax, outRbx, outRcx, outRdx, outR14;
        std::uint64_t path; // which way the game's code after the site went
        float outXmm0;
        std::uint32_t pad1;
        std::uint64_t siteRsp;  // rsp at the site
        std::uint64_t afterRsp; // rsp when the recording starts
    };

    // What the hook saw.
    struct ProbeRecord
    {
        int count = 0;
        std::uint64_t rcx = 0, rdx = 0, r8 = 0, r9 = 0;
        std::uint64_t entryRsp = 0;
    };
    ProbeRecord g_Probe;
    std::uint64_t g_ProbeResult = 0;
    float g_Threshold = 0.0f;

    GAME_CALL std::uint64_t ProbeArgs(std::uint64_t rcx, std::uint64_t rdx, std::uint64_t r8, std::uint64_t r9)
    {
        ++g_Probe.count;
        g_Probe.rcx = rcx;
        g_Probe.rdx = rdx;
        g_Probe.r8 = r8;
        g_Probe.r9 = r9;
        return g_ProbeResult;
    }

    GAME_CALL float ProbeThreshold()
    {
        ++g_Probe.count;
        return g_Threshold;
    }

    // The hook as the stub calls it: notes rsp, overwrites its home area,
    // calls `target` with the argument registers untouched, then destroys
    // rcx, rdx, r8-r11 and xmm1-xmm5 (rax and xmm0 carry the result).
    struct ProbeCode : Xbyak::CodeGenerator
    {
        ProbeCode(void* at, std::uintptr_t target) : CodeGenerator(256, at)
        {
            mov(r11, reinterpret_cast<std::uint64_t>(&g_Probe.entryRsp));
            mov(ptr[r11], rsp);
            mov(r11, kPoison);
            for (int home = 8; home <= 0x20; home += 8)
                mov(ptr[rsp + home], r11);
            // Call on a stack of its own alignment, so that a stub that
            // misaligns it is reported by the test rather than crashing it.
            push(rbx);
            mov(rbx, rsp);
            and_(rsp, -16);
            sub(rsp, 0x20);
            mov(r11, static_cast<std::uint64_t>(target));
            call(r11);
            mov(rsp, rbx);
            pop(rbx);
            mov(rcx, kPoison);
            mov(rdx, rcx);
            mov(r8, rcx);
            mov(r9, rcx);
            mov(r10, rcx);
            mov(r11, rcx);
            movq(xmm1, rcx);
            movq(xmm2, rcx);
            movq(xmm3, rcx);
            movq(xmm4, rcx);
            movq(xmm5, rcx);
            ret();
        }
    };

    // A stand-in game function around one site: loads the Frame's registers,
    // runs `body` (the site's bytes and the game code after them, which sets
    // r12 to the path taken and jumps to `record` or falls through to it),
    // then records. The stack is 16-byte aligned at the site, as in the game.
    using Body = std::function<void(Xbyak::CodeGenerator&, Xbyak::Label& record)>;
    struct GameFunctionCode : Xbyak::CodeGenerator
    {
        std::uintptr_t site = 0;
        GameFunctionCode(void* at, const Body& body) : CodeGenerator(1024, at)
        {
            for (const auto& r : {rbx, rbp, rsi, rdi, r12, r13, r14, r15})
                push(r);
            sub(rsp, 0x48);
            mov(r15, rcx);
            mov(rax, ptr[r15 + offsetof(Frame, rax)]);
            mov(rbx, ptr[r15 + offsetof(Frame, rbx)]);
            mov(rdx, ptr[r15 + offsetof(Frame, rdx)]);
            mov(r8, ptr[r15 + offsetof(Frame, r8)]);
            mov(r9, ptr[r15 + offsetof(Frame, r9)]);
            mov(r14, ptr[r15 + offsetof(Frame, r14)]);
            movss(xmm0, dword[r15 + offsetof(Frame, xmm0)]);
            xor_(r12d, r12d);
            mov(rcx, ptr[r15 + offsetof(Frame, rcx)]);
            mov(ptr[r15 + offsetof(Frame, siteRsp)], rsp);
            Xbyak::Label record;
            site = reinterpret_cast<std::uintptr_t>(getCurr());
            body(*this, record);
            L(record);
            mov(ptr[r15 + offsetof(Frame, afterRsp)], rsp);
            mov(ptr[r15 + offsetof(Frame, outRax)], rax);
            mov(ptr[r15 + offsetof(Frame, outRbx)], rbx);
            mov(ptr[r15 + offsetof(Frame, outRcx)], rcx);
            mov(ptr[r15 + offsetof(Frame, outRdx)], rdx);
            mov(ptr[r15 + offsetof(Frame, outR14)], r14);
            mov(ptr[r15 + offsetof(Frame, path)], r12);
            movss(dword[r15 + offsetof(Frame, outXmm0)], xmm0);
            add(rsp, 0x48);
            for (const auto& r : {r15, r14, r13, r12, rdi, rsi, rbp, rbx})
                pop(r);
            ret();
        }
    };

    void Emit(Xbyak::CodeGenerator& g, std::initializer_list<std::uint8_t> bytes)
    {
        for (std::uint8_t b : bytes)
            g.db(b);
    }

    // An address range nothing else uses: reserved and released again.
    std::uintptr_t FreeRangeEnd(std::size_t size)
    {
        void* p = ::mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p == MAP_FAILED)
            return 0;
        ::munmap(p, size);
        return reinterpret_cast<std::uintptr_t>(p) + size;
    }

    // A 1 MB stand-in image with the branch trampoline and the code trampoline
    // below it, as the plug-in creates them.
    class StubsTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            const std::uintptr_t end = FreeRangeEnd(0x1000000);
            ASSERT_NE(end, 0u);
            m_Image = AlignDown(end - 0x100000, kBlock);
            ASSERT_NE(Platform::AllocateAt(reinterpret_cast<void*>(m_Image), 0x100000), nullptr);
            std::memset(reinterpret_cast<void*>(m_Image), 0xCC, 0x100000);
            ASSERT_TRUE(m_Branch.Create(0x10000, m_Image));
            ASSERT_TRUE(m_Code.Create(0x10000, m_Branch.Base()));
            g_Probe = {};
            g_ProbeResult = 0;
        }
        void TearDown() override
        {
            Platform::Free(reinterpret_cast<void*>(m_Image), 0x100000);
            Platform::Free(reinterpret_cast<void*>(m_Branch.Base()), m_Branch.Size());
            Platform::Free(reinterpret_cast<void*>(m_Code.Base()), m_Code.Size());
        }

        // Room in the image for generated code.
        void* Take(std::size_t size)
        {
            void* at = reinterpret_cast<void*>(m_Image + m_Next);
            m_Next += (size + 0xFF) & ~std::size_t{0xFF};
            return at;
        }
        std::uintptr_t Probe(std::uintptr_t target)
        {
            ProbeCode code(Take(256), target);
            return reinterpret_cast<std::uintptr_t>(code.getCode());
        }
        std::uintptr_t ArgsProbe() { return Probe(reinterpret_cast<std::uintptr_t>(&ProbeArgs)); }

        struct Game
        {
            std::uintptr_t entry;
            std::uintptr_t site;
        };
        Game Build(const Body& body)
        {
            GameFunctionCode code(Take(1024), body);
            return {reinterpret_cast<std::uintptr_t>(code.getCode()), code.site};
        }
        static void Run(const Game& game, Frame& frame)
        {
            reinterpret_cast<void(GAME_CALL*)(Frame*)>(game.entry)(&frame);
        }

        // The stub just placed: where it starts and the 14-byte jump that ends it.
        void ExpectJumpBack(std::uintptr_t stub, std::uintptr_t back)
        {
            const std::uintptr_t end = m_Code.Base() + m_Code.Used();
            ASSERT_GT(end, stub + 14);
            EXPECT_EQ(BytesAt(end - 14, 6), (Bytes{0xFF, 0x25, 0, 0, 0, 0}));
            EXPECT_EQ(U64At(end - 8), back);
        }
        // The hook was entered with rsp + 8 on a 16-byte boundary.
        static void ExpectAlignedEntry()
        {
            EXPECT_EQ(g_Probe.entryRsp & 0xF, 8u) << "stack not 16-byte aligned at the call into the hook";
        }
        static void ExpectKept(const Frame& f)
        {
            EXPECT_EQ(f.outRbx, f.rbx);
            EXPECT_EQ(f.outR14, f.r14);
            EXPECT_EQ(f.afterRsp, f.siteRsp) << "stack not balanced";
        }
        // Where the site's indirect jump goes: the slot's content.
        static std::uintptr_t IndirectTarget(std::uintptr_t site)
        {
            return U64At(site + 6 + static_cast<std::intptr_t>(Rel32At(site + 2)));
        }
        // Where the site's relative jump goes: a 14-byte absolute jump's destination.
        static std::uintptr_t RelativeTarget(std::uintptr_t site)
        {
            const std::uintptr_t jump = site + 5 + static_cast<std::intptr_t>(Rel32At(site + 1));
            EXPECT_EQ(BytesAt(jump, 6), (Bytes{0xFF, 0x25, 0, 0, 0, 0}));
            return U64At(jump + 6);
        }

        std::uintptr_t m_Image = 0;
        std::size_t m_Next = 0;
        BranchTrampoline m_Branch;
        BranchTrampoline m_Code;
    };

    // ---- UpdateCamera_Code ---------------------------------------------------------------

    TEST_F(StubsTest, UpdateCameraPassesTheVirtualCallsRegistersToTheHook)
    {
        // lea rdx, [rsp+40h]; call [rax+18h]; then the game goes on at site + 8.
        const Game game = Build([](Xbyak::CodeGenerator& g, Xbyak::Label&) {
            Emit(g, {0x48, 0x8D, 0x54, 0x24, 0x40, 0xFF, 0x50, 0x18});
            g.mov(g.r12d, 1);
        });
        std::uint64_t table[4] = {0, 0, 0, ArgsProbe()};
        Frame f{};
        f.rax = reinterpret_cast<std::uint64_t>(table);
        f.rcx = 0x1111111111;
        f.rdx = 0xDDDD;
        f.r8 = 0x8888888888;
        f.r9 = 0x9999999999;
        f.rbx = 0xB0B0B0B0B0;
        f.r14 = 0x1414141414;

        Run(game, f);
        ASSERT_EQ(g_Probe.count, 1);
        const ProbeRecord original = g_Probe;
        EXPECT_EQ(original.rdx, f.siteRsp + 0x40);

        const std::uintptr_t hook = Probe(reinterpret_cast<std::uintptr_t>(&ProbeArgs));
        const std::uintptr_t stub = Patch::PlaceStub(m_Code, m_Branch, Stub::UpdateCamera, game.site, hook);
        EXPECT_EQ(BytesAt(game.site, 2), (Bytes{0xFF, 0x25}));
        EXPECT_EQ(BytesAt(game.site + 6, 2), (Bytes{0x90, 0x90}));
        EXPECT_EQ(IndirectTarget(game.site), stub);
        ExpectJumpBack(stub, game.site + 8);

        g_Probe = {};
        f.path = 0;
        Run(game, f);
        EXPECT_EQ(g_Probe.count, 1);
        EXPECT_EQ(g_Probe.rcx, original.rcx);
        EXPECT_EQ(g_Probe.rdx, f.siteRsp + 0x40);
        EXPECT_EQ(g_Probe.r8, original.r8);
        EXPECT_EQ(g_Probe.r9, original.r9);
        EXPECT_EQ(f.path, 1u);
        ExpectKept(f);
        ExpectAlignedEntry();
    }

    // ---- ControllerBuffer_Code ------------------------------------------------------------

    // comiss xmm0, [constant]; jbe taken. The hook's value replaces the
    // constant; xmm0 and rcx come through the call unchanged.
    TEST_F(StubsTest, ControllerBufferComparesAgainstTheHooksValueAndKeepsXmm0AndRcx)
    {
        std::uintptr_t constant = 0;
        const Game game = Build([&](Xbyak::CodeGenerator& g, Xbyak::Label& record) {
            Xbyak::Label taken, value;
            g.comiss(g.xmm0, g.dword[g.rip + value]);
            g.jbe(taken, Xbyak::CodeGenerator::T_NEAR);
            g.mov(g.r12d, 1);
            g.jmp(record, Xbyak::CodeGenerator::T_NEAR);
            g.L(taken);
            g.mov(g.r12d, 2);
            g.jmp(record, Xbyak::CodeGenerator::T_NEAR);
            g.L(value);
            constant = reinterpret_cast<std::uintptr_t>(g.getCurr());
            g.dd(0);
        });
        ASSERT_EQ(BytesAt(game.site, 3), (Bytes{0x0F, 0x2F, 0x05}));
        ASSERT_EQ(BytesAt(game.site + 7, 2), (Bytes{0x0F, 0x86}));
        auto setConstant = [&](float v) { std::memcpy(reinterpret_cast<void*>(constant), &v, sizeof(v)); };
        const float nan = std::numeric_limits<float>::quiet_NaN();

        struct Case
        {
            const char* name;
            float xmm0;
            float threshold;  // the hook's value
            float constant;   // the game's value, deciding the other way
            std::uint64_t path; // 2: jbe taken (below, equal or unordered), 1: not taken
        };
        const Case cases[] = {
            {"below the threshold", 0.10f, 0.25f, 0.05f, 2},
            {"above the threshold", 0.40f, 0.25f, 0.50f, 1},
            {"equal to the threshold", 0.25f, 0.25f, 0.20f, 2},
            {"negative against zero", -1.0f, 0.0f, -2.0f, 2},
            {"unordered", nan, 0.25f, 0.25f, 2},
        };
        auto frameFor = [](const Case& c) {
            Frame f{};
            f.xmm0 = c.xmm0;
            f.rcx = 0x0123456789ABCDEF;
            f.rbx = 0xB0B0B0B0B0;
            f.r14 = 0x1414141414;
            return f;
        };
        // The game's own compare first: the constant decides.
        for (const Case& c : cases)
        {
            if (std::isnan(c.xmm0))
                continue;
            SCOPED_TRACE(c.name);
            setConstant(c.constant);
            Frame f = frameFor(c);
            Run(game, f);
            EXPECT_EQ(f.path, 3 - c.path);
        }
        EXPECT_EQ(g_Probe.count, 0);

        const std::uintptr_t hook = Probe(reinterpret_cast<std::uintptr_t>(&ProbeThreshold));
        const std::uintptr_t stub = Patch::PlaceStub(m_Code, m_Branch, Stub::ControllerBuffer, game.site, hook);
        EXPECT_EQ(BytesAt(game.site, 2), (Bytes{0xFF, 0x25}));
        EXPECT_EQ(BytesAt(game.site + 6, 3), (Bytes{0x90, 0x0F, 0x86}));
        EXPECT_EQ(IndirectTarget(game.site), stub);
        ExpectJumpBack(stub, game.site + 7);

        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            setConstant(c.constant);
            g_Threshold = c.threshold;
            g_Probe = {};
            Frame f = frameFor(c);
            Run(game, f);
            EXPECT_EQ(g_Probe.count, 1);
            EXPECT_EQ(f.path, c.path);
            EXPECT_EQ(Bits(f.outXmm0), Bits(c.xmm0)) << "xmm0 not kept";
            EXPECT_EQ(f.outRcx, f.rcx) << "rcx not kept";
            ExpectKept(f);
            ExpectAlignedEntry();
            EXPECT_EQ(g_Probe.entryRsp, f.siteRsp - 0x30 - 8);
        }
    }

    // ---- ModelReferenceEffect1_Code -------------------------------------------------------

    TEST_F(StubsTest, ModelReferenceEffect1PassesR14AndRbxAndAlwaysTakesTheJumpsTarget)
    {
        // test dl, 1; je site+6Fh; (site + 5: path 1) ... (site + 6Fh: path 2)
        const Game game = Build([](Xbyak::CodeGenerator& g, Xbyak::Label& record) {
            const std::uint8_t* site = g.getCurr();
            Emit(g, {0xF6, 0xC2, 0x01, 0x74, 0x6A});
            g.mov(g.r12d, 1);
            g.jmp(record, Xbyak::CodeGenerator::T_NEAR);
            while (g.getCurr() < site + 0x6F)
                g.db(0xCC);
            g.mov(g.r12d, 2);
        });
        auto frameFor = [](std::uint64_t rdx) {
            Frame f{};
            f.rdx = rdx;
            f.rcx = 0xC0C0C0C0C0;
            f.rbx = 0xB0B0B0B0B0;
            f.r14 = 0x1414141414;
            return f;
        };
        Frame f = frameFor(1);
        Run(game, f);
        ASSERT_EQ(f.path, 1u) << "bit set: the game's jump is not taken";

        const std::uintptr_t stub =
            Patch::PlaceStub(m_Code, m_Branch, Stub::ModelReferenceEffect1, game.site, ArgsProbe());
        EXPECT_EQ(BytesAt(game.site, 1)[0], 0xE9);
        EXPECT_EQ(BytesAt(game.site + 5, 1)[0], 0x41) << "the game's next instruction (mov r12d, 1) is untouched";
        EXPECT_EQ(RelativeTarget(game.site), stub);
        ExpectJumpBack(stub, game.site + 0x6F);

        for (std::uint64_t rdx : {1, 0})
        {
            SCOPED_TRACE(rdx);
            g_Probe = {};
            f = frameFor(rdx);
            Run(game, f);
            EXPECT_EQ(g_Probe.count, 1);
            EXPECT_EQ(g_Probe.rcx, f.r14);
            EXPECT_EQ(g_Probe.rdx, f.rbx);
            EXPECT_EQ(f.path, 2u);
            ExpectKept(f);
            ExpectAlignedEntry();
        }
    }

    // ---- ModelReferenceEffect2_Code, ShaderReferenceEffect1_Code ------------------------------

    // call <callee>; test al, al; jne/je: the hook's result stands in for the
    // callee's, and only its low byte decides.
    TEST_F(StubsTest, ReferenceEffectCallsPassTheFirstArgumentAndRbxAndReturnTheHooksResult)
    {
        struct Case
        {
            const char* name;
            Stub stub;
            bool jumpIfNonZero; // ModelReferenceEffect2: 75 (jne); ShaderReferenceEffect1: 74 (je)
        };
        const Case cases[] = {
            {"ModelReferenceEffect2", Stub::ModelReferenceEffect2, true},
            {"ShaderReferenceEffect1", Stub::ShaderReferenceEffect1, false},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            const Game game = Build([&](Xbyak::CodeGenerator& g, Xbyak::Label& record) {
                Xbyak::Label callee, jumped;
                g.call(callee);
                g.test(g.al, g.al);
                if (c.jumpIfNonZero)
                    g.jnz(jumped);
                else
                    g.jz(jumped);
                g.mov(g.r12d, 1);
                g.jmp(record, Xbyak::CodeGenerator::T_NEAR);
                g.L(jumped);
                g.mov(g.r12d, 2);
                g.jmp(record, Xbyak::CodeGenerator::T_NEAR);
                g.L(callee); // the replaced callee: returns 0
                g.xor_(g.eax, g.eax);
                g.ret();
            });
            ASSERT_EQ(BytesAt(game.site, 1)[0], 0xE8);
            ASSERT_EQ(BytesAt(game.site + 5, 2), (Bytes{0x84, 0xC0}));
            auto frameFor = [] {
                Frame f{};
                f.rcx = 0xC0C0C0C0C0;
                f.rdx = 0xDDDD;
                f.rbx = 0xB0B0B0B0B0;
                f.r14 = 0x1414141414;
                return f;
            };
            Frame f = frameFor();
            Run(game, f);
            ASSERT_EQ(f.path, c.jumpIfNonZero ? 1u : 2u);

            g_Probe = {};
            const std::uintptr_t stub = Patch::PlaceStub(m_Code, m_Branch, c.stub, game.site, ArgsProbe());
            EXPECT_EQ(BytesAt(game.site, 1)[0], 0xE9);
            EXPECT_EQ(BytesAt(game.site + 5, 2), (Bytes{0x84, 0xC0}));
            EXPECT_EQ(RelativeTarget(game.site), stub);
            ExpectJumpBack(stub, game.site + 5);

            struct Result
            {
                std::uint64_t value;
                bool lowByteSet;
            };
            for (const Result r : {Result{1, true}, Result{0x100, false}, Result{0xFF, true}, Result{0, false}})
            {
                SCOPED_TRACE(r.value);
                g_Probe = {};
                g_ProbeResult = r.value;
                f = frameFor();
                Run(game, f);
                EXPECT_EQ(g_Probe.count, 1);
                EXPECT_EQ(g_Probe.rcx, f.rcx);
                EXPECT_EQ(g_Probe.rdx, f.rbx);
                EXPECT_EQ(f.outRax, r.value);
                EXPECT_EQ(f.path, r.lowByteSet == c.jumpIfNonZero ? 2u : 1u);
                ExpectKept(f);
                ExpectAlignedEntry();
            }
        }
    }

    // ---- ShaderReferenceEffect2_Code ------------------------------------------------------

    TEST_F(StubsTest, ShaderReferenceEffect2PassesTheObjectAndRbxInPlaceOfTheVirtualCall)
    {
        // call [rax+1D8h]; the game goes on at site + 6.
        const Game game = Build([](Xbyak::CodeGenerator& g, Xbyak::Label&) {
            Emit(g, {0xFF, 0x90, 0xD8, 0x01, 0x00, 0x00});
            g.mov(g.r12d, 1);
        });
        std::vector<std::uint64_t> table(0x1D8 / 8 + 1, 0);
        table[0x1D8 / 8] = ArgsProbe();
        auto frameFor = [&] {
            Frame f{};
            f.rax = reinterpret_cast<std::uint64_t>(table.data());
            f.rcx = 0xC0C0C0C0C0;
            f.rdx = 0xDDDD;
            f.rbx = 0xB0B0B0B0B0;
            f.r14 = 0x1414141414;
            return f;
        };
        Frame f = frameFor();
        g_ProbeResult = 0x77;
        Run(game, f);
        ASSERT_EQ(g_Probe.count, 1);
        EXPECT_EQ(g_Probe.rdx, f.rdx) << "the game's own call passes rdx";

        const std::uintptr_t stub =
            Patch::PlaceStub(m_Code, m_Branch, Stub::ShaderReferenceEffect2, game.site, ArgsProbe());
        EXPECT_EQ(BytesAt(game.site, 2), (Bytes{0xFF, 0x25}));
        EXPECT_EQ(BytesAt(game.site + 6, 1)[0], 0x41) << "the game's next instruction is untouched";
        EXPECT_EQ(IndirectTarget(game.site), stub);
        ExpectJumpBack(stub, game.site + 6);

        g_Probe = {};
        f = frameFor();
        Run(game, f);
        EXPECT_EQ(g_Probe.count, 1);
        EXPECT_EQ(g_Probe.rcx, f.rcx);
        EXPECT_EQ(g_Probe.rdx, f.rbx);
        EXPECT_EQ(f.outRax, 0x77u);
        EXPECT_EQ(f.path, 1u);
        ExpectKept(f);
        ExpectAlignedEntry();
    }

    // ---- placement in the code trampoline -------------------------------------------------

    TEST_F(StubsTest, StubsFollowOneAnotherAndEachEndsWithItsJumpBack)
    {
        struct Case
        {
            Stub stub;
            std::uintptr_t back; // offset from the site
            std::size_t branchSlots; // bytes of the branch trampoline the site's branch takes
        };
        const Case cases[] = {
            {Stub::UpdateCamera, 8, 8},          {Stub::ControllerBuffer, 7, 8},
            {Stub::ModelReferenceEffect1, 0x6F, 14}, {Stub::ModelReferenceEffect2, 5, 14},
            {Stub::ShaderReferenceEffect1, 5, 14},   {Stub::ShaderReferenceEffect2, 6, 8},
        };
        const std::uintptr_t hook = ArgsProbe();
        std::uintptr_t expectedStart = m_Code.Base();
        std::size_t branchUsed = 0;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(static_cast<int>(c.stub));
            const auto site = reinterpret_cast<std::uintptr_t>(Take(16));
            const std::uintptr_t stub = Patch::PlaceStub(m_Code, m_Branch, c.stub, site, hook);
            EXPECT_EQ(stub, expectedStart);
            ExpectJumpBack(stub, site + c.back);
            expectedStart = m_Code.Base() + m_Code.Used();
            branchUsed += c.branchSlots;
            EXPECT_EQ(m_Branch.Used(), branchUsed);
        }
        // The six sites take three slots and three absolute jumps.
        EXPECT_EQ(m_Branch.Used(), 3 * 8 + 3 * 14u);
    }

    // In a death test's child: the fatal line is printed, and standard output,
    // where the log prints, goes to standard error, which the test matches.
    void StdoutToStderr()
    {
        Log::SetPrintLevel(Log::kLevelFatal);
        std::fflush(stdout);
        ::dup2(STDERR_FILENO, STDOUT_FILENO);
    }

    // A stub gets no more than the free bytes: one that fits exactly is placed,
    // one byte less ends the process with the trampoline's length check.
    TEST_F(StubsTest, AStubThatDoesNotFitEndsTheProcess)
    {
        const auto site = reinterpret_cast<std::uintptr_t>(Take(16));
        const std::uintptr_t hook = ArgsProbe();
        Patch::EmitStub(m_Code, Stub::ControllerBuffer, site, hook);
        const std::size_t size = m_Code.Used();
        ASSERT_GT(size, 14u);

        for (const std::size_t remain : {size, size - 1})
        {
            SCOPED_TRACE(remain);
            BranchTrampoline code;
            ASSERT_TRUE(code.Create(0x10000, m_Code.Base()));
            auto* start = static_cast<std::uint8_t*>(code.StartAlloc());
            code.EndAlloc(start + code.Remain() - remain);
            if (remain == size)
            {
                const std::uintptr_t stub = Patch::EmitStub(code, Stub::ControllerBuffer, site, hook);
                EXPECT_EQ(code.Remain(), 0u);
                EXPECT_EQ(BytesAt(stub, size), BytesAt(m_Code.Base(), size));
            }
            else
            {
                EXPECT_EXIT((StdoutToStderr(), Patch::EmitStub(code, Stub::ControllerBuffer, site, hook)),
                            ::testing::ExitedWithCode(255),
                            ::testing::AllOf(::testing::HasSubstr("BranchTrampoline.cpp ("),
                                             ::testing::HasSubstr("): len <= Remain()\n")));
            }
            Platform::Free(reinterpret_cast<void*>(code.Base()), code.Size());
        }
    }
}
