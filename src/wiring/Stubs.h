// The six machine-code stubs spliced into the middle of game functions. Each
// is generated at run time (Xbyak) straight into the code trampoline, calls
// one hook with the registers the game had at the site, and ends with a
// 14-byte absolute jump back into the game function.
//
//   stub                     site reached by            jumps back to
//   UpdateCamera             FF 25 slot, 90 90          site + 8
//   ControllerBuffer         FF 25 slot, 90             site + 7
//   ModelReferenceEffect1    E9 rel32                   site + 0x6F
//   ModelReferenceEffect2    E9 rel32                   site + 5
//   ShaderReferenceEffect1   E9 rel32                   site + 5
//   ShaderReferenceEffect2   FF 25 slot                 site + 6
//
// The generators themselves (UpdateCamera_Code, ...; each an
// Xbyak::CodeGenerator with nothing but its constructor) live in Stubs.cpp so
// that the assembler's headers, which bring <windows.h> with them on Windows,
// stay out of every other translation unit.
#pragma once

#include <cstddef>
#include <cstdint>

namespace SKSE
{
    class BranchTrampoline;
}

namespace Patch
{
    enum class Stub
    {
        UpdateCamera,           // lea rdx, [rsp+0x40]; call UpdateCameraHook(rcx, rdx, r8, r9)
        ControllerBuffer,       // comiss xmm0 against ControllerBufferHook(); xmm0, rcx kept
        ModelReferenceEffect1,  // ModelReferenceEffect1Hook(r14, rbx)
        ModelReferenceEffect2,  // ModelReferenceEffect2Hook(rcx, rbx)
        ShaderReferenceEffect1, // ShaderReferenceEffect1Hook(rcx, rbx)
        ShaderReferenceEffect2, // ShaderReferenceEffect2Hook(rcx, rbx)
    };

    // The most bytes one generator may emit.
    constexpr std::size_t kStubMaxSize = 4096;

    // Begin, construct, end: opens a code allocation in `code`, lets the
    // stub's generator write its instructions there and hands exactly those
    // bytes out. Returns the stub's address. The generator never writes past
    // the trampoline: it gets at most the free bytes, and a stub that does not
    // fit is reported with the trampoline's "len <= Remain()" check.
    std::uintptr_t EmitStub(SKSE::BranchTrampoline& code, Stub stub, std::uintptr_t site, std::uintptr_t hook);

    // EmitStub, then the branch from the game site to the stub as the table
    // above gives it: an indirect jump through a slot of `branch`, or a
    // relative jump to an absolute jump in `branch`, followed by the site's
    // no-operation fill. Returns the stub's address.
    std::uintptr_t PlaceStub(SKSE::BranchTrampoline& code, SKSE::BranchTrampoline& branch, Stub stub,
                             std::uintptr_t site, std::uintptr_t hook);
}
