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
        static constexpr const StubRow& kRow = RowOf(Stub::UpdateCamera);
        static_assert(kRow.first == StubFirstArgument::Rcx && kRow.keeps == kKeepsNothing);

        UpdateCamera_Code(void* buffer, std::size_t maxSize, std::uintptr_t site, std::uintptr_t hook)
            : CodeGenerator(maxSize, buffer)
        {
            lea(rdx, ptr[rsp + 0x40]);
            CallHook(*this, hook);
            JumpBack(*this, site + kRow.resume);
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
        static constexpr const StubRow& kRow = RowOf(Stub::ControllerBuffer);
        static_assert(kRow.keeps == (kKeepsXmm0 | kKeepsRcx), "the code below keeps exactly xmm0 and rcx");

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
            JumpBack(*this, site + kRow.resume);
        }
    };

    // The four effect stubs: the hook gets its first argument (rcx as the game
    // had it, or r14) and rbx, and the game goes on at the row's resume
    // offset. ModelReferenceEffect1 replaces "test dl, 1; je site+0x6F" (5
    // bytes) and so always continues at the jump's target; the second model
    // effect and the first shader effect replace a 5-byte relative call whose
    // result the game tests next; the second shader effect replaces the 6-byte
    // virtual call "call [rax+0x1D8]", which the hook makes itself.
    struct EffectHookCall_Code : Xbyak::CodeGenerator
    {
        EffectHookCall_Code(const StubRow& row, void* buffer, std::size_t maxSize, std::uintptr_t site,
                            std::uintptr_t hook)
            : CodeGenerator(maxSize, buffer)
        {
            if (row.first == StubFirstArgument::R14)
                mov(rcx, r14);
            mov(rdx, rbx);
            CallHook(*this, hook);
            JumpBack(*this, site + row.resume);
        }
    };

    namespace
    {
        // Runs a generator's constructor, which writes the stub, and returns
        // the end of what it wrote.
        template <class Code, class... Arguments>
        const std::uint8_t* Generate(const Arguments&... arguments)
        {
            Code code(arguments...);
            return code.getCurr();
        }

        const std::uint8_t* GenerateStub(Stub stub, void* at, std::size_t room, std::uintptr_t site,
                                         std::uintptr_t hook)
        {
            switch (stub)
            {
            case Stub::UpdateCamera: return Generate<UpdateCamera_Code>(at, room, site, hook);
            case Stub::ControllerBuffer: return Generate<ControllerBuffer_Code>(at, room, site, hook);
            case Stub::ModelReferenceEffect1:
            case Stub::ModelReferenceEffect2:
            case Stub::ShaderReferenceEffect1:
            case Stub::ShaderReferenceEffect2:
                return Generate<EffectHookCall_Code>(RowOf(stub), at, room, site, hook);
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
        const StubRow& row = RowOf(stub);
        std::size_t length;
        if (row.branch == StubBranch::Slot)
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
        static_assert(std::ranges::all_of(kStubRows, [](const StubRow& r) { return r.fill <= sizeof(kNops); }));
        if (row.fill)
            WriteCodeBytes(site + length, std::span<const std::uint8_t>(kNops, row.fill));
        return address;
    }
}
