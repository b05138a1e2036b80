// The six machine-code stubs spliced into the middle of game functions. Each
// is generated at run time (Xbyak) straight into the code trampoline, calls
// one hook with the registers the game had at the site, and ends with a
// 14-byte absolute jump back into the game function.
//
// One row per stub says what the stubs share: the site's entry point, how the
// site reaches the stub (FF 25 through a slot of the branch trampoline, or E9
// to an absolute jump in it) and how many 0x90 bytes fill the rest of the
// replaced instructions, where the stub jumps back to, where the hook's first
// argument comes from and which of the game's registers the stub keeps across
// the hook's call. The enum and the site branch follow from the rows. The
// four effect stubs share one generator; the camera-update and gamepad-
// threshold stubs have code of their own (Stubs.cpp, beside their rows).
//
// The generators live in Stubs.cpp so that the assembler's headers, which
// bring <windows.h> with them on Windows, stay out of every other
// translation unit.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "game/EntryPoints.h"

namespace SKSE
{
    class BranchTrampoline;
}

namespace Patch
{
    // How the game site reaches its stub.
    enum class StubBranch : std::uint8_t
    {
        Slot,      // FF 25 rel32: an indirect jump through an 8-byte slot (6 bytes)
        Relative,  // E9 rel32: a relative jump to a 14-byte absolute jump (5 bytes)
    };

    // The register that carries the hook's first argument.
    enum class StubFirstArgument : std::uint8_t
    {
        Rcx,  // as the game had it at the site
        R14,  // copied into rcx
    };

    // The game's registers a stub keeps across the hook's call, beyond those
    // the calling convention keeps for it (bits).
    enum StubKeeps : std::uint8_t
    {
        kKeepsNothing = 0,
        kKeepsXmm0 = 1,
        kKeepsRcx = 2,
    };

    //   stub                    site                        branch    fill  resume  first  keeps
#define LORVANE_STUBS(X)                                                                                          \
    X(UpdateCamera,           UpdateCameraSite,           Slot,     2,    0x08,   Rcx,   kKeepsNothing)           \
    X(ControllerBuffer,       ControllerBufferSite,       Slot,     1,    0x07,   Rcx,   kKeepsXmm0 | kKeepsRcx)  \
    X(ModelReferenceEffect1,  ModelReferenceEffect1Site,  Relative, 0,    0x6F,   R14,   kKeepsNothing)           \
    X(ModelReferenceEffect2,  ModelReferenceEffect2Site,  Relative, 0,    0x05,   Rcx,   kKeepsNothing)           \
    X(ShaderReferenceEffect1, ShaderReferenceEffect1Site, Relative, 0,    0x05,   Rcx,   kKeepsNothing)           \
    X(ShaderReferenceEffect2, ShaderReferenceEffect2Site, Slot,     0,    0x06,   Rcx,   kKeepsNothing)

    // What each stub does, in short:
    //   UpdateCamera            lea rdx, [rsp+0x40]; call UpdateCameraHook(rcx, rdx, r8, r9)
    //   ControllerBuffer        comiss xmm0 against ControllerBufferHook()
    //   ModelReferenceEffect1   ModelReferenceEffect1Hook(r14, rbx); always on at the jump's target
    //   ModelReferenceEffect2   ModelReferenceEffect2Hook(rcx, rbx)
    //   ShaderReferenceEffect1  ShaderReferenceEffect1Hook(rcx, rbx)
    //   ShaderReferenceEffect2  ShaderReferenceEffect2Hook(rcx, rbx)
    enum class Stub
    {
#define LORVANE_STUB_NAME(stub, site, branch, fill, resume, first, keeps) stub,
        LORVANE_STUBS(LORVANE_STUB_NAME)
#undef LORVANE_STUB_NAME
    };

    struct StubRow
    {
        Stub stub;
        const char* name;
        const GameEntryPoint* site;  // the game site the stub replaces
        StubBranch branch;
        std::uint8_t fill;           // 0x90 bytes after the site's branch
        std::uint32_t resume;        // the stub jumps back to site + resume
        StubFirstArgument first;
        std::uint8_t keeps;          // StubKeeps bits
    };

    inline constexpr std::array kStubRows = {
#define LORVANE_STUB_ROW(stub, site, branch, fill, resume, first, keeps)                                   \
    StubRow{Stub::stub, #stub, &EntryPoints::site, StubBranch::branch, fill, resume, StubFirstArgument::first, \
            static_cast<std::uint8_t>(keeps)},
        LORVANE_STUBS(LORVANE_STUB_ROW)
#undef LORVANE_STUB_ROW
    };

    constexpr const StubRow& RowOf(Stub stub) { return kStubRows[static_cast<std::size_t>(stub)]; }

    // The most bytes one generator may emit.
    constexpr std::size_t kStubMaxSize = 4096;

    // Begin, construct, end: opens a code allocation in `code`, lets the
    // stub's generator write its instructions there and hands exactly those
    // bytes out. Returns the stub's address. The generator never writes past
    // the trampoline: it gets at most the free bytes, and a stub that does not
    // fit is reported with the trampoline's "len <= Remain()" check.
    std::uintptr_t EmitStub(SKSE::BranchTrampoline& code, Stub stub, std::uintptr_t site, std::uintptr_t hook);

    // EmitStub, then the branch from the game site to the stub as the stub's
    // row gives it: an indirect jump through a slot of `branch`, or a relative
    // jump to an absolute jump in `branch`, followed by the site's
    // no-operation fill. Returns the stub's address.
    std::uintptr_t PlaceStub(SKSE::BranchTrampoline& code, SKSE::BranchTrampoline& branch, Stub stub,
                             std::uintptr_t site, std::uintptr_t hook);
}
