// Writing into the game's code: the protect-write-restore bracket, call
// redirects through a page of their own, and whole-function detours on the
// detour layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>

namespace Patch
{
    // FF 25 00 00 00 00 followed by the 8-byte destination.
    constexpr std::size_t kAbsoluteJumpSize = 14;

    // Writes the 14-byte absolute jump to `destination` at `at`. For memory the
    // plug-in owns (trampolines, redirect pages); no protection change.
    void EmitAbsoluteJump(void* at, std::uintptr_t destination);

    // Overwrites game code: makes exactly [address, address + size) readable,
    // writable and executable, writes, restores the previous protection and
    // flushes the instruction cache. False, with nothing written, when the
    // protection cannot be changed.
    bool WriteCodeBytes(std::uintptr_t address, std::span<const std::uint8_t> bytes);
    bool WriteCodeBytes(std::uintptr_t address, std::initializer_list<std::uint8_t> bytes);

    // ---- call redirects -------------------------------------------------------

    // The redirect-page candidates for a site: from `first` upwards in steps of
    // kRedirectPageStep while below `end` (empty when first >= end). With A the
    // site rounded up to the step, first is A - 0x7FF00000 and end is
    // A + 0x7FF00000 (A when that overflows). No candidate lies below
    // kRedirectPageFloor (0x400000): the null page and the lowest megabytes are
    // never asked for. Every candidate is within rel32 reach of the site.
    struct RedirectWindow
    {
        std::uintptr_t first = 0;
        std::uintptr_t end = 0;
    };
    constexpr std::uintptr_t kRedirectPageStep = 0x100000;
    constexpr std::uintptr_t kRedirectPageReach = 0x7FF00000;
    constexpr std::uintptr_t kRedirectPageFloor = 0x400000;
    constexpr std::size_t kRedirectPageSize = 4096;
    RedirectWindow RedirectPageWindow(std::uintptr_t site);

    // Makes the call instruction at `site` call `hook`:
    //   E8 / E9 rel32              relative call or jump (5 bytes)
    //   FF 15 rel32                call through an instruction-relative pointer
    //   FF 90..97 disp32 (not 94)  virtual call [reg + disp32]
    // A 4096-byte page is taken at the first free candidate of the site's
    // window and receives an absolute jump to the hook; the 6-byte forms become
    // E8 + 90, and the displacement at site + 1 is pointed at the page.
    // `saved` (may be null) receives the replaced callee: the relative target,
    // or for FF 15 the pointer stored in the referenced slot; it is not written
    // for a virtual call, whose callee depends on the object.
    // False, with the site unchanged, for any other instruction, when no page
    // within reach is free, or when the site cannot be made writable; `why`
    // (may be null) then receives a short reason for the log.
    bool RedirectCall(std::uintptr_t site, void** saved, std::uintptr_t hook, const char** why = nullptr);

    // ---- whole-function detours ----------------------------------------------

    // Detours `target` to `hook` on the detour layer; `saved` receives the
    // callable original entry. The first call initialises the layer (a layer
    // already initialised by someone else is used as it is); while that has
    // not succeeded every call tries again. True only when the hook was both
    // created and enabled; otherwise `why` (may be null) receives the detour
    // layer's reason.
    bool DetourFunction(std::uintptr_t target, std::uintptr_t hook, void** saved, const char** why = nullptr);
}
