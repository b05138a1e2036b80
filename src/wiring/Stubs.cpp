#include "wiring/Stubs.h"

#include "base/Log.h"
#include "game/BranchTrampoline.h"
#include "game/CodePatch.h"
#include "platform/Platform.h"

#include <algorithm>
#include <span>

#define XBYAK_NO_OP_NAMES
#include <xbyak/xbyak.h>

namespace Patch
{
    namespace
    {
        // Every stub returns through the 14-byte absolute jump
        // FF 25 00 00 00 00 followed by the 8-byte address.
        void JumpBack(Xbyak::CodeGenerator& code, std::uintptr_t to)
        {
            code.jmp(code.ptr[code.rip]);
            code.dq(static_cast<std::uint64_t>(to));
        }

        // The hook is called through rax with its absolute address.
        void CallHook(Xbyak::CodeGenerator& code, std::uintptr_t hook)
        {
            code.mov(code.rax, static_cast<std::uint64_t>(hook));
            code.call(code.rax);
        }
    }

    // Replaces "lea rdx, [rsp+0x40]; call [rax+0x18]" (8 bytes) with the same
    // load and a call of the hook, which receives rcx, rdx, r8 and r9 as the
    // virtual call would have and makes that call itself.
    struct UpdateCamera_Code : Xbyak::CodeGenerator
    {
        UpdateCamera_Code(void* buffer, std::size_t maxSize, std::uintptr_t site, std::uintptr_t hook)
            : CodeGenerator(maxSize, buffer)
        {
            lea(rdx, ptr[rsp + 0x40]);
            CallHook(*this, hook);
            JumpBack(*this, site + 8);
        }
    };

    // Replaces "comiss xmm0, [constant]" (7 bytes): the compare is made against
    // the hook's float instead, and the conditional jump at site + 7 consumes
    // its flags. The game kept values in xmm0 and rcx across the compare, so
    // both survive the call. The game's stack is 16-byte aligned at the site;
    // 0x30 bytes give the hook its 32-byte home area and two save slots above
    // it and keep the call aligned.
    struct ControllerBuffer_Code : Xbyak::CodeGenerator
    {
        ControllerBuffer_Code(void* buffer, std::size_t maxSize, std::uintptr_t site, std::uintptr_t hook)
            : CodeGenerator(maxSize, buffer)
        {
            sub(rsp, 0x30);
            movss(dword[rsp + 0x20], xmm0);
            mov(qword[rsp + 0x28], rcx);
            CallHook(*this, hook);
            movss(xmm1, xmm0);
            movss(xmm0, dword[rsp + 0x20]);
            mov(rcx, qword[rsp + 0x28]);
            add(rsp, 0x30);
            comiss(xmm0, xmm1);
            JumpBack(*this, site + 7);
        }
    };

    // Replaces "test dl, 1; je site+0x6F" (5 bytes): the hook gets r14 and rbx
    // and the game always continues at the jump's target.
    struct ModelReferenceEffect1_Code : Xbyak::CodeGenerator
    {
        ModelReferenceEffect1_Code(void* buffer, std::size_t maxSize, std::uintptr_t site, std::uintptr_t hook)
            : CodeGenerator(maxSize, buffer)
        {
            mov(rcx, r14);
            mov(rdx, rbx);
            CallHook(*this, hook);
            JumpBack(*this, site + 0x6F);
        }
    };

    // Replaces a 5-byte relative call: the hook gets the call's first argument
    // and rbx; the game tests al of its result next.
    struct ModelReferenceEffect2_Code : Xbyak::CodeGenerator
    {
        ModelReferenceEffect2_Code(void* buffer, std::size_t maxSize, std::uintptr_t site, std::uintptr_t hook)
            : CodeGenerator(maxSize, buffer)
        {
            mov(rdx, rbx);
            CallHook(*this, hook);
            JumpBack(*this, site + 5);
        }
    };

    // As ModelReferenceEffect2_Code, at the shader-effect call.
    struct ShaderReferenceEffect1_Code : Xbyak::CodeGenerator
    {
        ShaderReferenceEffect1_Code(void* buffer, std::size_t maxSize, std::uintptr_t site, std::uintptr_t hook)
            : CodeGenerator(maxSize, buffer)
        {
            mov(rdx, rbx);
            CallHook(*this, hook);
            JumpBack(*this, site + 5);
        }
    };

    // Replaces the 6-byte virtual call "call [rax+0x1D8]": the hook gets the
    // object and rbx and makes that call itself.
    struct ShaderReferenceEffect2_Code : Xbyak::CodeGenerator
    {
        ShaderReferenceEffect2_Code(void* buffer, std::size_t maxSize, std::uintptr_t site, std::uintptr_t hook)
            : CodeGenerator(maxSize, buffer)
        {
            mov(rdx, rbx);
            CallHook(*this, hook);
            JumpBack(*this, site + 6);
        }
    };

    namespace
    {
        struct SiteEntry
        {
            bool indirect;     // FF 25 through a slot (6 bytes), else E9 (5 bytes)
            std::size_t fill;  // 0x90 bytes after the branch
        };

        SiteEntry EntryOf(Stub stub)
        {
            switch (stub)
            {
            case Stub::UpdateCamera: return {true, 2};
            case Stub::ControllerBuffer: return {true, 1};
            case Stub::ModelReferenceEffect1: return {false, 0};
            case Stub::ModelReferenceEffect2: return {false, 0};
            case Stub::ShaderReferenceEffect1: return {false, 0};
            case Stub::ShaderReferenceEffect2: return {true, 0};
            }
            return {true, 0};
        }

        template <class Code>
        const std::uint8_t* Generate(void* at, std::size_t room, std::uintptr_t site, std::uintptr_t hook)
        {
            Code code(at, room, site, hook);
            return code.getCurr();
        }

        const std::uint8_t* GenerateStub(Stub stub, void* at, std::size_t room, std::uintptr_t site,
                                         std::uintptr_t hook)
        {
            switch (stub)
            {
            case Stub::UpdateCamera: return Generate<UpdateCamera_Code>(at, room, site, hook);
            case Stub::ControllerBuffer: return Generate<ControllerBuffer_Code>(at, room, site, hook);
            case Stub::ModelReferenceEffect1: return Generate<ModelReferenceEffect1_Code>(at, room, site, hook);
            case Stub::ModelReferenceEffect2: return Generate<ModelReferenceEffect2_Code>(at, room, site, hook);
            case Stub::ShaderReferenceEffect1: return Generate<ShaderReferenceEffect1_Code>(at, room, site, hook);
            case Stub::ShaderReferenceEffect2: return Generate<ShaderReferenceEffect2_Code>(at, room, site, hook);
            }
            LogAssertionFailed(__FILE__, __LINE__, "known stub");
        }
    }

    std::uintptr_t EmitStub(SKSE::BranchTrampoline& code, Stub stub, std::uintptr_t site, std::uintptr_t hook)
    {
        auto* at = static_cast<std::uint8_t*>(code.StartAlloc());
        const std::size_t room = std::min(kStubMaxSize, code.Remain());
        const std::uint8_t* end = nullptr;
        try
        {
            end = GenerateStub(stub, at, room, site, hook);
        }
        catch (const Xbyak::Error& error)
        {
            // Out of room in the trampoline: one byte past the free space
            // makes the trampoline's own length check report it.
            if (static_cast<int>(error) == Xbyak::ERR_CODE_IS_TOO_BIG && room == code.Remain())
                end = at + room + 1;
            else
                LogAssertionFailed(__FILE__, __LINE__, error.what());
        }
        code.EndAlloc(end);
        Platform::FlushInstructionCache(at, static_cast<std::size_t>(end - at));
        return reinterpret_cast<std::uintptr_t>(at);
    }

    std::uintptr_t PlaceStub(SKSE::BranchTrampoline& code, SKSE::BranchTrampoline& branch, Stub stub,
                             std::uintptr_t site, std::uintptr_t hook)
    {
        const std::uintptr_t address = EmitStub(code, stub, site, hook);
        const SiteEntry entry = EntryOf(stub);
        std::size_t length;
        if (entry.indirect)
        {
            branch.WriteIndirectBranch(site, address, SKSE::BranchTrampoline::Branch::Jump);
            length = SKSE::BranchTrampoline::kIndirectBranchSize;
        }
        else
        {
            branch.WriteRelativeJump(site, address);
            length = SKSE::BranchTrampoline::kRelativeJumpSize;
        }
        static constexpr std::uint8_t kNops[2] = {0x90, 0x90};
        if (entry.fill)
            WriteCodeBytes(site + length, std::span<const std::uint8_t>(kNops, entry.fill));
        return address;
    }
}
