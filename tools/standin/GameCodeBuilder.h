// The builder the stand-in game's code is planted with (GameCode.h): it
// keeps the bytes of the synthetic image that are taken (the planted
// signatures and every piece written so far), emits Xbyak code into free
// bytes at a chosen offset, between two offsets or in the code pool below
// the first signature, writes displacements into the patterns' wildcards
// and, at the end, the directory, checking that every signature still
// resolves where it did.
//
// Beside it, the pieces every routine is made of: the entry block with its
// stack frame, the continuation behind a site, a function's tail and a
// callee that goes on in C++.
#pragma once

#include "GameCode.h"

#include "SyntheticImage.h"
#include "game/EntryPoints.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#define XBYAK_NO_OP_NAMES
#include <xbyak/xbyak.h>

namespace StandIn::GameCodeBuild
{
    using Gen = Xbyak::CodeGenerator;
    using LorvaneModel::SyntheticImage;

    // Free code bytes before the first signature: the entry blocks and the
    // callees that may lie anywhere below their sites.
    constexpr std::uintptr_t kPoolBegin = 0x10000;
    constexpr std::uintptr_t kPoolEnd = 0x150000;
    constexpr std::size_t kBlockRoom = 512;
    // The room a continuation or a tail may take when nothing follows it.
    constexpr std::size_t kRoom = 64;

    struct Used
    {
        std::uintptr_t begin;
        std::uintptr_t end;
    };

    class Builder
    {
    public:
        explicit Builder(SyntheticImage& image);

        std::uint8_t* Ptr(std::uintptr_t offset) const { return m_Image.Bytes() + offset; }
        const void* Addr(std::uintptr_t offset) const { return Ptr(offset); }

        // Offsets of an entry's signature and of its resolved address.
        std::uintptr_t Match(const GameEntryPoint& entry) const { return m_Image.Expected(entry).match - m_Base; }
        std::uintptr_t Resolved(const GameEntryPoint& entry) const
        {
            return m_Image.Expected(entry).address - m_Base;
        }
        // The body a load-and-jump sequence jumps to.
        std::uintptr_t ThunkBody(const GameEntryPoint& entry) const;

        const void* Link(StandIn::Link link) const
        {
            return Addr(kLinkOffset + offsetof(LinkBlock, link) + 8 * link);
        }
        const void* Arrived(Routine routine) const
        {
            return Addr(kLinkOffset + offsetof(LinkBlock, arrived) + 8 * routine);
        }
        const void* Passed(Routine routine) const
        {
            return Addr(kLinkOffset + offsetof(LinkBlock, passed) + 8 * routine);
        }
        const void* BodyCount(Body body) const { return Addr(kLinkOffset + offsetof(LinkBlock, body) + 8 * body); }
        std::uintptr_t LinkField(std::size_t offset) const { return kLinkOffset + offset; }
        std::uintptr_t FarField(std::size_t offset) const { return kFarDataOffset + offset; }

        // Free bytes from `offset` up to the next used byte, at most `limit`.
        std::size_t Room(std::uintptr_t offset, std::size_t limit) const;

        void Take(std::uintptr_t offset, std::size_t length, const std::string& what);

        // Emits `emit` at `offset` into at most `room` bytes; returns the end offset.
        template <class F>
        std::uintptr_t Emit(std::uintptr_t offset, std::size_t room, const std::string& what, F emit)
        {
            const std::size_t free = Room(offset, room);
            if (free == 0)
                throw std::logic_error("stand-in code: no room for " + what + " at offset " + Hex(offset));
            std::size_t size = 0;
            try
            {
                Gen gen(free, Ptr(offset));
                emit(gen);
                if (gen.hasUndefinedLabel())
                    throw std::logic_error("stand-in code: undefined label in " + what);
                size = gen.getSize();
            }
            catch (const Xbyak::Error& e)
            {
                throw std::logic_error("stand-in code: " + what + " at offset " + Hex(offset) + ": " + e.what());
            }
            Take(offset, size, what);
            return offset + size;
        }

        // Emits into the pool; returns the start offset.
        template <class F>
        std::uintptr_t EmitInPool(const std::string& what, F emit)
        {
            const std::uintptr_t at = m_Pool;
            const std::uintptr_t end = Emit(at, kBlockRoom, what, emit);
            m_Pool = (end + 15) & ~std::uintptr_t{15};
            if (m_Pool > kPoolEnd)
                throw std::logic_error("stand-in code: the code pool is full");
            return at;
        }

        // Emits into the first free, 16-aligned `size` bytes in [lo, hi).
        template <class F>
        std::uintptr_t EmitBetween(std::uintptr_t lo, std::uintptr_t hi, std::size_t size, const std::string& what,
                                   F emit)
        {
            for (std::uintptr_t at = (lo + 15) & ~std::uintptr_t{15}; at + size <= hi; at += 16)
                if (Room(at, size) >= size)
                {
                    Emit(at, size, what, emit);
                    return at;
                }
            throw std::logic_error("stand-in code: no free bytes for " + what);
        }

        // Fills [offset, offset + length) with int3 and takes it.
        void Fill(std::uintptr_t offset, std::size_t length, const std::string& what);

        // Writes the 32-bit displacement from `next` to `target` at `field`
        // (a wildcard field of a planted pattern).
        void PutRel32(std::uintptr_t field, std::uintptr_t target, std::uintptr_t next);

        void SetRoutine(Routine routine, std::uintptr_t entry)
        {
            m_Directory.routine[routine] = static_cast<std::uint32_t>(entry);
        }

        // Writes the directory and checks every signature against the image's.
        void Finish();

        static std::string Hex(std::uintptr_t value);

    private:
        void Sort();

        SyntheticImage& m_Image;
        std::uintptr_t m_Base;
        std::vector<Used> m_Used;
        std::uintptr_t m_Pool = kPoolBegin;
        Directory m_Directory{};
    };

    // ---- pieces every routine uses ---------------------------------------------

    // The stack frame of a routine or a game function: the registers pushed,
    // in this order, then `stack` bytes taken below them. Enter is its
    // prologue; Leave its epilogue (the stack given back, the registers
    // popped in the reverse order).
    struct StackFrame
    {
        StackFrame(std::initializer_list<Xbyak::Reg64> pushed, std::uint32_t stackBytes)
            : saved(pushed), stack(stackBytes)
        {
        }

        std::vector<Xbyak::Reg64> saved;
        std::uint32_t stack = 0;

        void Enter(Gen& g) const
        {
            for (const Xbyak::Reg64& r : saved)
                g.push(r);
            if (stack)
                g.sub(g.rsp, stack);
        }

        void Leave(Gen& g) const
        {
            if (stack)
                g.add(g.rsp, stack);
            for (auto r = saved.rbegin(); r != saved.rend(); ++r)
                g.pop(*r);
        }
    };

    // A callee that goes on in C++: jmp qword [link].
    inline std::uintptr_t LinkJump(Builder& b, StandIn::Link link, const std::string& what)
    {
        return b.EmitInPool(what, [&](Gen& g) { g.jmp(g.qword[g.rip + b.Link(link)]); });
    }

    // Continuation code behind a site: the "passed" count, `tail` (the
    // routine's result), a jump to the epilogue.
    template <class F>
    void Continue(Builder& b, std::uintptr_t at, std::size_t room, Routine routine, std::uintptr_t back, F tail)
    {
        b.Emit(at, room, std::string("the continuation of ") + kRoutineSites[routine], [&](Gen& g) {
            g.inc(g.qword[g.rip + b.Passed(routine)]);
            tail(g);
            g.jmp(b.Addr(back), Gen::T_NEAR);
        });
    }
    inline void Continue(Builder& b, std::uintptr_t at, std::size_t room, Routine routine, std::uintptr_t back)
    {
        Continue(b, at, room, routine, back, [](Gen&) {});
    }

    // An entry block: the frame's prologue, `setup` (the registers the
    // site's bytes and the bytes behind it read), the "arrived" count, the
    // jump to the site; then `teardown`, the frame's epilogue and ret.
    // Returns the offset of the code behind the jump (where the
    // continuations come back to).
    template <class S, class T>
    std::uintptr_t Entry(Builder& b, Routine routine, std::uintptr_t site, const StackFrame& frame, S setup,
                         T teardown)
    {
        std::uintptr_t back = 0;
        const std::uintptr_t entry = b.EmitInPool(std::string("the routine of ") + kRoutineSites[routine], [&](Gen& g) {
            frame.Enter(g);
            setup(g);
            g.inc(g.qword[g.rip + b.Arrived(routine)]);
            g.jmp(b.Addr(site), Gen::T_NEAR);
            back = static_cast<std::uintptr_t>(g.getCurr() - b.Ptr(0));
            teardown(g);
            frame.Leave(g);
            g.ret();
        });
        b.SetRoutine(routine, entry);
        return back;
    }
    template <class S>
    std::uintptr_t Entry(Builder& b, Routine routine, std::uintptr_t site, const StackFrame& frame, S setup)
    {
        return Entry(b, routine, site, frame, setup, [](Gen&) {});
    }

    // A function's tail behind its planted prologue: the body count and
    // `tail` (undoing the prologue and going on into the model).
    template <class F>
    void Tail(Builder& b, std::uintptr_t at, std::size_t room, Body body, F tail)
    {
        b.Emit(at, room, std::string("the tail of ") + kBodyFunctions[body], [&](Gen& g) {
            g.inc(g.qword[g.rip + b.BodyCount(body)]);
            tail(g);
        });
    }
}
