/*
 * Prepares the camera controller, then rewrites game code so that it reaches the hooks. Direct
 * calls and function entries are patched through Redirect and Detour, while stubs and indirect
 * calls draw on two trampolines that must be created first. Redirect, Detour and NopOut log a
 * failed write and let the remaining steps go on, so a hook can be absent while others work.
 * ApplyLoadTimePatches is separate: it changes single bytes and needs neither controller nor
 * trampolines.
 */
#include "wiring/Patch.h"

#include <cstdint>

#include "base/Log.h"
#include "camera/Controller.h"
#include "config/ConfigSystem.h"
#include "game/BranchTrampoline.h"
#include "game/CodePatch.h"
#include "game/EntryPoints.h"
#include "platform/Platform.h"
#include "wiring/Hooks.h"
#include "wiring/Stubs.h"

namespace Patch
{
    namespace
    {
        // 65536 bytes, requested for each of the two trampolines.
        constexpr std::size_t kTrampolineSize = 0x10000;

        // The patching helpers take plain integers, so a thunk's function pointer is converted
        // here.
        template <class Fn>
        std::uintptr_t Address(Fn* function)
        {
            return reinterpret_cast<std::uintptr_t>(function);
        }

        // Changes one call site only; other callers of the same function are unaffected. `saved`
        // may be null when the hook does not need the replaced callee.
        void Redirect(const char* hook, const GameEntryPoint& site, void** saved, std::uintptr_t thunk)
        {
            const char* why = nullptr;
            // `why` stays null unless the call fills it in, and a null must not reach %s, hence
            // the fallback text.
            if (!RedirectCall(site.address(), saved, thunk, &why))
                LogLine("   %s:\t\t\tnot installed at %s: %s", hook, site.Name(), why ? why : "unknown reason");
        }

        // Patches the function's own entry, so calls from different places reach the thunk. The
        // original is then reachable only through `saved`, which is why the detours here all pass
        // a slot.
        void Detour(const char* hook, const GameEntryPoint& target, void** saved, std::uintptr_t thunk)
        {
            const char* why = nullptr;
            if (!DetourFunction(target.address(), thunk, saved, &why))
                LogLine("   %s:\t\t\tnot installed at %s: %s", hook, target.Name(), why ? why : "unknown reason");
        }

        // Overwrites two bytes with one-byte no-ops: offset 0x16 changes the bytes at +0x16 and
        // +0x17. The offset counts from the resolved site address.
        void NopOut(const GameEntryPoint& site, std::uintptr_t offset)
        {
            if (!WriteCodeBytes(site.address() + offset, {0x90, 0x90}))
                LogLine("   %s:\t\t\tcould not be patched", site.Name());
        }

        // A stub at the game site its row names.
        void Splice(SKSE::BranchTrampoline& code, SKSE::BranchTrampoline& branch, Stub stub, std::uintptr_t hook)
        {
            // The site comes from the stub's own row, so a caller cannot pair a stub with the
            // wrong address.
            PlaceStub(code, branch, stub, RowOf(stub).site->address(), hook);
        }

        // Lets the installer write a typed function pointer through a void**. The slot must
        // outlive the patch, which the hooks' static `original` members do.
        template <class Slot>
        void** SavedEntry(Slot& slot)
        {
            return reinterpret_cast<void**>(&slot);
        }
    }

    void SkyrimSE()
    {
        using namespace EntryPoints;
        using namespace Hooks;

        // 1. The controller, its settings and its eight camera states, published for the hooks.
        LorvaneSE& controller = LorvaneSE::Get();
        // Settings and cameras are in place before Publish, so a hook that finds a controller
        // never gets a half-prepared one.
        controller.SetConfig(&ConfigSystem::Get());
        controller.SetupCameras();
        LorvaneSE::Publish(&controller);

        // 2. The branch trampoline, then the code trampoline, within reach below the image.
        const std::uintptr_t imageBase = Platform::MainModule().base;
        SKSE::BranchTrampoline& branch = SKSE::BranchTrampolineInstance();
        SKSE::BranchTrampoline& code = SKSE::CodeTrampolineInstance();
        // Both need the image base because a jump such as FF 25 holds a signed 32-bit displacement
        // and reaches about 2 GB at most. The steps below take space from them.
        branch.Create(kTrampolineSize, imageBase);
        code.Create(kTrampolineSize, imageBase);

        // 3.
        Redirect("MainUpdateHook", MainUpdateCallSite, SavedEntry(MainUpdateHook::original),
                 Address(&MainUpdateHook::thunk));
        // 4. The camera update stub; the site becomes FF 25 <disp> 90 90.
        Splice(code, branch, Stub::UpdateCamera, Address(&UpdateCameraHook::thunk));
        // 5.
        Redirect("NodeUpdateHook", NodeUpdateCallSite, nullptr, Address(&NodeUpdateHook::thunk));
        // 6.
        branch.WriteIndirectBranch(VirtualCall468Site.address(), Address(&VirtualCall468Hook::thunk),
                                   SKSE::BranchTrampoline::Branch::Call);
        // 7.
        Redirect("BothRootsHook", BothRootsCallSite, SavedEntry(BothRootsHook::original),
                 Address(&BothRootsHook::thunk));
        // 8.
        branch.WriteIndirectBranch(VirtualCall388Site1.address(), Address(&VirtualCall388Hook1::thunk),
                                   SKSE::BranchTrampoline::Branch::Call);
        // 9. The gamepad threshold stub; the site becomes FF 25 <disp> 90.
        Splice(code, branch, Stub::ControllerBuffer, Address(&ControllerBufferHook::thunk));
        // 10.
        Detour("GatedHook", GatedFn, SavedEntry(GatedHook::original), Address(&GatedHook::thunk));
        // 11.
        Redirect("VirtualCall388Hook2", VirtualCall388Site2, nullptr, Address(&VirtualCall388Hook2::thunk));
        // Both sites share one thunk and pass no slot, since it asks the object's table when it
        // needs the game's answer.
        Redirect("VirtualCall388Hook2", VirtualCall388Site3, nullptr, Address(&VirtualCall388Hook2::thunk));
        // 12. to 15. The four effect stubs.
        Splice(code, branch, Stub::ModelReferenceEffect1, Address(&ModelReferenceEffect1Hook::thunk));
        Splice(code, branch, Stub::ModelReferenceEffect2, Address(&ModelReferenceEffect2Hook::thunk));
        Splice(code, branch, Stub::ShaderReferenceEffect1, Address(&ShaderReferenceEffect1Hook::thunk));
        Splice(code, branch, Stub::ShaderReferenceEffect2, Address(&ShaderReferenceEffect2Hook::thunk));
        // 16.
        Detour("FlagHook1", FlagHookFn1, SavedEntry(FlagHook1::original), Address(&FlagHook1::thunk));
        // Each detour has its own slot, because the two thunks continue into different game
        // routines.
        Detour("FlagHook2", FlagHookFn2, SavedEntry(FlagHook2::original), Address(&FlagHook2::thunk));
        // 17.
        NopOut(NopPatchSite1, 0x16);
        NopOut(NopPatchSite2, 0x5F);
        NopOut(NopPatchSite3, 0x66);
    }

    void ApplyLoadTimePatches()
    {
        // An address of zero skips the patch without a log line; only a failed write is reported.
        const auto site1 = EntryPoints::LoadPatchSite1.address();
        if (site1 && !WriteCodeBytes(site1 + 2, {0x06}))
            LogLine("   LoadPatchSite1:\t\t\tcould not be patched");
        // The mode is read once, here, so a later change to the setting neither applies nor
        // removes this patch.
        if (ConfigSystem::Get().MenuMode == 2)
        {
            // The immediate 5 loaded into the third-argument register becomes 6.
            const auto site2 = EntryPoints::LoadPatchSite2.address();
            // The immediate starts two bytes into the instruction and is stored low byte first, so
            // writing one byte is enough to turn 5 into 6.
            if (site2 && !WriteCodeBytes(site2 + 2, {0x06}))
                LogLine("   LoadPatchSite2:\t\t\tcould not be patched");
        }
    }
}
