// Builds the stand-in game's own code into the synthetic image (see
// GameCode.h) with the builder of GameCodeBuilder.h. Each routine is an
// entry block in the code pool (prologue: the registers and stack the site's
// bytes and the bytes behind it use, the "arrived" count, a jump to the
// site; then the epilogue that returns to the caller) and continuation code
// right behind the site (the "passed" count and a jump to the epilogue).
// Where a site's own jump or call needs a target, the target is planted
// where the displacement's fixed bytes allow it, and the displacement is
// written into the pattern's wildcards.
#include "GameCode.h"

#include "GameCodeBuilder.h"

#include <cstdio>
#include <stdexcept>
#include <string>

namespace StandIn
{
    namespace
    {
        using namespace Xbyak::util;
        using namespace GameCodeBuild;

        // ---- the routines ------------------------------------------------------------

        void MainUpdate(Builder& b)
        {
            // E8 <callee> ; mov rbx, [rsp+0x70] ; cmp r12b, bpl
            const std::uintptr_t m = b.Match(EntryPoints::MainUpdateCallSite);
            const std::uintptr_t callee = LinkJump(b, kLinkMainUpdate, "the main-update routine");
            b.PutRel32(m + 1, callee, m + 5);
            const std::uintptr_t back = Entry(
                b, kMainUpdate, m, StackFrame({rbx}, 0x80),
                [](Gen& g) {
                    g.mov(g.qword[g.rsp + 0x70], g.rbx);
                });
            Continue(b, m + 13, kRoom, kMainUpdate, back);
        }

        void UpdateCamera(Builder& b)
        {
            // lea rdx, [rsp+0x40] ; call [rax+0x18] ; mov esi, -1
            const std::uintptr_t m = b.Match(EntryPoints::UpdateCameraSite);
            const std::uintptr_t back = Entry(
                b, kUpdateCamera, m, StackFrame({rsi}, 0x50),
                [](Gen& g) {
                    g.mov(g.rax, g.qword[g.rcx]);
                });
            Continue(b, m + 13, kRoom, kUpdateCamera, back);
        }

        void NodeUpdate(Builder& b)
        {
            // E8 <UpdateNodeFn> ; mov rax, [rbx] ; mov rcx, rbx ; call [rax+0x2A8]
            const std::uintptr_t m = b.Match(EntryPoints::NodeUpdateCallSite);
            b.PutRel32(m + 1, b.Resolved(EntryPoints::UpdateNodeFn), m + 5);
            const std::uintptr_t back = Entry(
                b, kNodeUpdate, m, StackFrame({rbx}, 0x20),
                [](Gen& g) {
                    g.mov(g.rbx, g.r8);
                });
            Continue(b, m + 17, kRoom, kNodeUpdate, back);
        }

        void BothRoots(Builder& b)
        {
            // E8 <routine> ; mov rcx, [rsi+0xF0] ; E8 <next> ; test rax, rax
            const std::uintptr_t m = b.Match(EntryPoints::BothRootsCallSite);
            const std::uintptr_t target = b.EmitBetween(m + 0x40, m + 0x100000, 16, "the both-roots routine", [&](Gen& g) {
                g.jmp(g.qword[g.rip + b.Link(kLinkBothRootsTarget)]);
            });
            b.PutRel32(m + 1, target, m + 5);
            const std::uintptr_t next = LinkJump(b, kLinkBothRootsNext, "the call after the both-roots routine");
            b.PutRel32(m + 13, next, m + 17);
            const std::uintptr_t back = Entry(
                b, kBothRoots, m, StackFrame({rsi}, 0x20),
                [](Gen& g) {
                    g.mov(g.rsi, g.rcx);
                });
            Continue(b, m + 20, kRoom, kBothRoots, back);
        }

        void VirtualCall468(Builder& b)
        {
            // call [rax+0x468] ; mov r15, rax
            const std::uintptr_t m = b.Match(EntryPoints::VirtualCall468Site);
            const std::uintptr_t back = Entry(
                b, kVirtualCall468, m, StackFrame({r15}, 0x20),
                [](Gen& g) {
                    g.mov(g.rax, g.qword[g.rcx]);
                });
            Continue(b, m + 9, kRoom, kVirtualCall468, back, [](Gen& g) { g.mov(g.rax, g.r15); });
        }

        void ArmQuery1(Builder& b)
        {
            // call [rax+0x388] ; test al, al ; je <false> ; movss xmm0, [rip+<constant>]
            const std::uintptr_t m = b.Match(EntryPoints::VirtualCall388Site1);
            const std::uintptr_t back = Entry(
                b, kArmQuery1, m, StackFrame({}, 0x28),
                [](Gen& g) {
                    g.mov(g.rax, g.qword[g.rcx]);
                });
            Continue(b, m + 22, kRoom, kArmQuery1, back, [](Gen& g) { g.mov(g.eax, 1); });
            // The false branch and the float the move reads, both ahead of the site.
            std::uintptr_t constant = 0;
            const std::uintptr_t no = b.EmitBetween(m + 0x40, m + 0x100000, 48, "the false branch of VirtualCall388Site1",
                                                    [&](Gen& g) {
                                                        g.inc(g.qword[g.rip + b.Passed(kArmQuery1)]);
                                                        g.xor_(g.eax, g.eax);
                                                        g.jmp(b.Addr(back), Gen::T_NEAR);
                                                        constant = static_cast<std::uintptr_t>(g.getCurr() - b.Ptr(0));
                                                        g.dd(0x3F800000);  // 1.0f
                                                    });
            b.PutRel32(m + 10, no, m + 14);
            b.Ptr(m + 17)[0] = 0x05;  // movss xmm0, [rip+disp32]
            b.PutRel32(m + 18, constant, m + 22);
        }

        void ArmQuery2(Builder& b)
        {
            // call [rax+0x388] ; test al, al ; sete sil ; jmp +3
            const std::uintptr_t m = b.Match(EntryPoints::VirtualCall388Site2);
            const std::uintptr_t back = Entry(
                b, kArmQuery2, m, StackFrame({rsi}, 0x20),
                [](Gen& g) {
                    g.mov(g.rax, g.qword[g.rcx]);
                });
            b.Fill(m + 14, 3, "the bytes VirtualCall388Site2 jumps over");
            Continue(b, m + 17, kRoom, kArmQuery2, back, [](Gen& g) {
                g.movzx(g.eax, g.sil);
                g.xor_(g.eax, 1);
            });
        }

        void ArmQuery3(Builder& b)
        {
            // call [rax+0x388] ; test al, al ; jne +0x21 ; lea rdx, [rsp+0x78]
            const std::uintptr_t m = b.Match(EntryPoints::VirtualCall388Site3);
            const std::uintptr_t back = Entry(
                b, kArmQuery3, m, StackFrame({}, 0x88),
                [](Gen& g) {
                    g.mov(g.rax, g.qword[g.rcx]);
                });
            Continue(b, m + 15, 0x2B - 15, kArmQuery3, back, [](Gen& g) { g.xor_(g.eax, g.eax); });
            Continue(b, m + 0x2B, kRoom, kArmQuery3, back, [](Gen& g) { g.mov(g.eax, 1); });
        }

        void GamepadTest(Builder& b)
        {
            // comiss xmm0, [rip+<threshold>] ; jbe +0x1A2
            const std::uintptr_t m = b.Match(EntryPoints::ControllerBufferSite);
            const std::uintptr_t threshold = b.LinkField(offsetof(LinkBlock, gamepadThreshold));
            b.PutRel32(m + 3, threshold, m + 7);
            // xmm1 holds the value the compare uses: the game's constant here,
            // the plug-in's threshold when its stub made the compare.
            const std::uintptr_t back = Entry(
                b, kGamepadTest, m, StackFrame({rbx}, 0x20),
                [&](Gen& g) {
                    g.mov(g.rbx, g.rdx);
                    g.movss(g.xmm1, g.dword[g.rip + b.Addr(threshold)]);
                },
                [](Gen& g) {
                    g.movss(g.dword[g.rbx], g.xmm1);
                });
            Continue(b, m + 13, kRoom, kGamepadTest, back, [](Gen& g) { g.mov(g.eax, 1); });
            Continue(b, m + 13 + 0x1A2, kRoom, kGamepadTest, back, [](Gen& g) { g.xor_(g.eax, g.eax); });
        }

        void ModelEffect1(Builder& b)
        {
            // test dl, 1 ; je +0x6A ; cmp [r14+0x30], r13 ; je +0x64 ; mov rcx, r14
            const std::uintptr_t m = b.Match(EntryPoints::ModelReferenceEffect1Site);
            const std::uintptr_t routine = b.Resolved(EntryPoints::ModelReferenceEffect1Fn);
            const std::uintptr_t back = Entry(
                b, kModelEffect1, m, StackFrame({rbx, r13, r14}, 0x20),
                [](Gen& g) {
                    g.mov(g.r14, g.rcx);
                    g.mov(g.rbx, g.rdx);
                    // The effect is attached: bit 0 of dl set, r13 unlike the effect's +0x30.
                    g.mov(g.r13, g.qword[g.r14 + 0x30]);
                    g.not_(g.r13);
                    g.mov(g.edx, 1);
                });
            b.Emit(m + 14, 0x6F - 14, "the call behind ModelReferenceEffect1Site", [&](Gen& g) {
                g.call(b.Addr(routine));
                g.jmp(b.Addr(m + 0x6F), Gen::T_NEAR);
            });
            Continue(b, m + 0x6F, kRoom, kModelEffect1, back);
        }

        void ModelEffect2(Builder& b)
        {
            // E8 <ModelReferenceEffect2Fn> ; test al, al ; jne +7
            const std::uintptr_t m = b.Match(EntryPoints::ModelReferenceEffect2Site);
            b.PutRel32(m + 1, b.Resolved(EntryPoints::ModelReferenceEffect2Fn), m + 5);
            const std::uintptr_t back = Entry(
                b, kModelEffect2, m, StackFrame({rbx}, 0x20),
                [](Gen& g) {
                    g.mov(g.rbx, g.rdx);
                });
            b.Emit(m + 9, 7, "the fall-through of ModelReferenceEffect2Site",
                   [&](Gen& g) { g.jmp(b.Addr(m + 16), Gen::T_SHORT); });
            b.Fill(m + 11, 5, "the gap behind ModelReferenceEffect2Site");
            Continue(b, m + 16, kRoom, kModelEffect2, back, [](Gen& g) { g.movzx(g.eax, g.al); });
        }

        void ShaderEffect1(Builder& b)
        {
            // E8 <ShaderReferenceEffect1Fn> ; test al, al ; je +0x7F ; movaps xmm0, xmm9
            const std::uintptr_t m = b.Match(EntryPoints::ShaderReferenceEffect1Site);
            b.PutRel32(m + 1, b.Resolved(EntryPoints::ShaderReferenceEffect1Fn), m + 5);
            const std::uintptr_t back = Entry(
                b, kShaderEffect1, m, StackFrame({rbx}, 0x20),
                [](Gen& g) {
                    g.mov(g.rbx, g.rdx);
                });
            Continue(b, m + 13, kRoom, kShaderEffect1, back, [](Gen& g) { g.movzx(g.eax, g.al); });
            Continue(b, m + 9 + 0x7F, kRoom, kShaderEffect1, back, [](Gen& g) { g.movzx(g.eax, g.al); });
        }

        void ShaderEffect2(Builder& b)
        {
            // call [rax+0x1D8] ; mov eax, [rsi+0x130]
            const std::uintptr_t m = b.Match(EntryPoints::ShaderReferenceEffect2Site);
            const std::uintptr_t back = Entry(
                b, kShaderEffect2, m, StackFrame({rbx, rsi}, 0x28),
                [](Gen& g) {
                    g.mov(g.rbx, g.rdx);
                    g.mov(g.rsi, g.rdx);
                    g.mov(g.rax, g.qword[g.rcx]);
                });
            Continue(b, m + 12, kRoom, kShaderEffect2, back);
        }

        // The instruction the plug-in turns into two no-operations: inc eax,
        // so the routine's result tells whether it still runs.
        void PatchedInstruction(Builder& b, std::uintptr_t at, const std::string& what)
        {
            b.Emit(at, 2, what, [](Gen& g) { g.inc(g.eax); });
        }

        // From m + from on, the game's code clears eax and jumps over the rest
        // to the patched instruction at m + at (the gap is filled).
        void RunToPatchedInstruction(Builder& b, std::uintptr_t m, std::uintptr_t from, std::uintptr_t at,
                                     const std::string& site)
        {
            char offset[16];
            std::snprintf(offset, sizeof offset, " + 0x%llX", static_cast<unsigned long long>(at));
            const std::uintptr_t end = b.Emit(m + from, at - from, "the code before " + site + offset, [&](Gen& g) {
                g.xor_(g.eax, g.eax);
                g.jmp(b.Addr(m + at), Gen::T_SHORT);
            });
            b.Fill(end, m + at - end, "the gap before " + site + offset);
            PatchedInstruction(b, m + at, "the instruction at " + site + offset);
        }

        void PitchSite1(Builder& b)
        {
            // mov rax, [rbp-0x78] ; mov ecx, [rax+0xC4] ; and ecx, 0xE0  (the player's weapon bits)
            const std::uintptr_t m = b.Match(EntryPoints::NopPatchSite1);
            const std::uintptr_t back = Entry(
                b, kPitchSite1, m, StackFrame({rbp}, 0x80),
                [](Gen& g) {
                    g.lea(g.rbp, g.ptr[g.rsp + 0x80]);
                    g.mov(g.qword[g.rbp - 0x78], g.rcx);
                });
            b.Emit(m + 16, 6, "the bytes before NopPatchSite1 + 0x16", [](Gen& g) {
                g.xor_(g.eax, g.eax);
                g.nop(4);
            });
            PatchedInstruction(b, m + 0x16, "the instruction at NopPatchSite1 + 0x16");
            Continue(b, m + 0x18, kRoom, kPitchSite1, back);
        }

        void PitchSite2(Builder& b)
        {
            // movaps [rsp+0x30], xmm8 ; movaps xmm8, xmm1 ; mov rbx, rcx
            const std::uintptr_t m = b.Match(EntryPoints::NopPatchSite2);
            const std::uintptr_t back = Entry(
                b, kPitchSite2, m, StackFrame({rbx}, 0x40),
                [](Gen&) {},
                [](Gen& g) {
                    g.movaps(g.xmm8, g.ptr[g.rsp + 0x30]);
                });
            RunToPatchedInstruction(b, m, 13, 0x5F, "NopPatchSite2");
            Continue(b, m + 0x61, kRoom, kPitchSite2, back);
        }

        void PitchSite3(Builder& b)
        {
            // movaps [rsp+0x30], xmm8 ; mov rbx, rcx ; movss xmm8, [rcx+0x48]  (the player's look angle)
            // ... inc eax at +0x66, then the game's pitch-limit loads of
            // MountedMaxLookingDownVar's signature run on into the continuation.
            const std::uintptr_t m = b.Match(EntryPoints::NopPatchSite3);
            const std::uintptr_t limits = b.Match(EntryPoints::MountedMaxLookingDownVar);
            if (limits != m + 0x68)
                throw std::logic_error("stand-in code: MountedMaxLookingDownVar does not follow NopPatchSite3 + 0x66");
            // mulss xmm6, [rip+<scale>] ; movss xmm7, [rip+<scale 2>]
            b.PutRel32(limits + 12, b.LinkField(offsetof(LinkBlock, pitchScale)), limits + 16);
            b.PutRel32(limits + 20, b.LinkField(offsetof(LinkBlock, pitchScale2)), limits + 24);
            const std::uintptr_t back = Entry(
                b, kPitchSite3, m, StackFrame({rbx}, 0x60),
                [](Gen& g) {
                    g.movaps(g.ptr[g.rsp + 0x40], g.xmm6);
                    g.movaps(g.ptr[g.rsp + 0x50], g.xmm7);
                },
                [](Gen& g) {
                    g.movaps(g.xmm8, g.ptr[g.rsp + 0x30]);
                    g.movaps(g.xmm6, g.ptr[g.rsp + 0x40]);
                    g.movaps(g.xmm7, g.ptr[g.rsp + 0x50]);
                });
            RunToPatchedInstruction(b, m, 15, 0x66, "NopPatchSite3");
            Continue(b, limits + 24, kRoom, kPitchSite3, back);
        }

        void LoadSite1(Builder& b)
        {
            // mov r8d, 5 at the site; the plug-in's load patch makes the immediate 6.
            const std::uintptr_t s = b.Resolved(EntryPoints::LoadPatchSite1);
            const std::uintptr_t back = Entry(b, kLoadSite1, s, StackFrame({}, 0), [](Gen&) {});
            const std::uintptr_t end =
                b.Emit(s, 6, "the instruction at LoadPatchSite1", [](Gen& g) { g.mov(g.r8d, 5); });
            Continue(b, end, kRoom, kLoadSite1, back, [](Gen& g) { g.mov(g.eax, g.r8d); });
        }

        void LoadSite2(Builder& b)
        {
            // mov r8d, 5 ; mov rax, [rcx+0x78]  (the player's mount pointer)
            const std::uintptr_t s = b.Match(EntryPoints::LoadPatchSite2);
            b.Ptr(s + 8)[0] = 0x41;
            const std::uintptr_t back = Entry(b, kLoadSite2, s, StackFrame({}, 0), [](Gen&) {});
            Continue(b, s + 10, kRoom, kLoadSite2, back, [](Gen& g) { g.mov(g.eax, g.r8d); });
        }

        // ---- the game functions' tails --------------------------------------------------

        void Functions(Builder& b)
        {
            using namespace EntryPoints;
            // push rbx ; sub rsp, 0x20 ; mov rax, [rcx] ; xor r8d, r8d ; mov rbx, rcx ; call [rax+0x160]
            Tail(b, b.Match(UpdateNodeFn) + 21, kRoom, kBodyUpdateNode, [](Gen& g) {
                StackFrame({rbx}, 0x20).Leave(g);
                g.ret();
            });

            // AcquireLockFn starts 15 bytes before its signature:
            //   push rdi ; sub rsp, 0x20 ; mov rdi, rcx ; mov eax, [rdi] ; not eax ; jmp <signature>
            // the signature's compare fails, its jne lands on "mov eax, [rdi+4]", then the tail.
            {
                const StackFrame frame({rdi}, 0x20);
                const std::uintptr_t e = b.Resolved(AcquireLockFn);
                const std::uintptr_t sig = b.Match(AcquireLockFn);
                const std::uintptr_t end = b.Emit(e, sig - e, "the start of AcquireLockFn", [&](Gen& g) {
                    frame.Enter(g);
                    g.mov(g.rdi, g.rcx);
                    g.mov(g.eax, g.dword[g.rdi]);
                    g.not_(g.eax);
                    g.jmp(b.Addr(sig), Gen::T_SHORT);
                });
                b.Fill(end, sig - end, "the gap in AcquireLockFn");
                Tail(b, sig + 17, kRoom, kBodyAcquireLock, [&](Gen& g) {
                    g.mov(g.rcx, g.rdi);
                    frame.Leave(g);
                    g.jmp(g.qword[g.rip + b.Link(kLinkAcquireLock)]);
                });
            }

            // ReleaseLockFn starts 26 bytes after its signature (mfence ; add rsp, 0x20 ; pop rbx ; ret):
            //   push rbx ; sub rsp, 0x20 ; mov rbx, rcx ; count ; call the model ; jmp <signature>
            {
                const std::uintptr_t e = b.Resolved(ReleaseLockFn);
                Tail(b, e, kRoom, kBodyReleaseLock, [&](Gen& g) {
                    StackFrame({rbx}, 0x20).Enter(g);
                    g.mov(g.rbx, g.rcx);
                    g.call(g.qword[g.rip + b.Link(kLinkReleaseLock)]);
                    g.jmp(b.Addr(b.Match(ReleaseLockFn)), Gen::T_NEAR);
                });
            }

            // push rbx ; sub rsp, 0x40 ; mov qword [rsp+0x20], -2 ; xor eax, eax
            Tail(b, b.Match(IsMenuOpenFn) + 17, kRoom, kBodyIsMenuOpen, [&](Gen& g) {
                StackFrame({rbx}, 0x40).Leave(g);
                g.jmp(g.qword[g.rip + b.Link(kLinkIsMenuOpen)]);
            });
            // push rbx ; sub rsp, 0x20 ; mov qword [rcx], 0 ; mov rbx, rcx
            Tail(b, b.Match(MakeNameFn) + 16, kRoom, kBodyMakeName, [&](Gen& g) {
                StackFrame({rbx}, 0x20).Leave(g);
                g.jmp(g.qword[g.rip + b.Link(kLinkMakeName)]);
            });
            // Behind the thunk: mov rdx, [rcx+0x1A0] ; test rdx, rdx ; je +9
            {
                const std::uintptr_t body = b.ThunkBody(GameBoolFn);
                b.Emit(body + 12, 9, "the fall-through of GameBoolFn", [&](Gen& g) { g.jmp(b.Addr(body + 21), Gen::T_SHORT); });
                b.Fill(body + 14, 7, "the gap in GameBoolFn");
                Tail(b, body + 21, kRoom, kBodyGameBool, [&](Gen& g) { g.jmp(g.qword[g.rip + b.Link(kLinkGameBool)]); });
            }
            // sub rsp, 0x38 ; mov r10, rcx ; mov rax, r8
            Tail(b, b.Match(ClassifyObjectFn) + 10, kRoom, kBodyClassifyObject, [&](Gen& g) {
                StackFrame({}, 0x38).Leave(g);
                g.jmp(g.qword[g.rip + b.Link(kLinkClassifyObject)]);
            });
            // push rbx ; sub rsp, 0x30 ; mov rax, [rip+<global>] ; mov rbx, rcx ; cmp [rcx+0xB8], rax
            {
                const std::uintptr_t m = b.Match(SlotRefreshFn);
                b.PutRel32(m + 9, b.LinkField(offsetof(LinkBlock, slotRefreshKey)), m + 13);
                Tail(b, m + 23, kRoom, kBodySlotRefresh, [&](Gen& g) {
                    StackFrame({rbx}, 0x30).Leave(g);
                    g.jmp(g.qword[g.rip + b.Link(kLinkSlotRefresh)]);
                });
            }
            // mov r11, rsp ; mov [r11+0x18], rsi ; mov [r11+0x20], r14
            Tail(b, b.Match(GatedFn) + 11, kRoom, kBodyGated,
                 [&](Gen& g) { g.jmp(g.qword[g.rip + b.Link(kLinkGated)]); });
            // Behind the thunk: push rbx ; sub rsp, 0x20 ; mov eax, [rip+<key>] ; mov rbx, rcx ;
            // cmp [rcx+0x3C], eax ; jne +0x26
            {
                const std::uintptr_t body = b.ThunkBody(FlagHookFn1);
                b.PutRel32(body + 8, b.FarField(offsetof(FarData, flagHook1Key)), body + 12);
                Tail(b, body + 20, 0x3A - 20, kBodyFlagHook1, [&](Gen& g) {
                    StackFrame({rbx}, 0x20).Leave(g);
                    g.jmp(g.qword[g.rip + b.Link(kLinkFlagHook1)]);
                });
                b.Emit(body + 0x3A, 2, "the jne target in FlagHookFn1", [&](Gen& g) { g.jmp(b.Addr(body + 20), Gen::T_SHORT); });
            }
            // Behind the thunk: push rdi ; sub rsp, 0x20 ; mov rdi, rcx ; ... ; jne +0x29
            {
                const std::uintptr_t body = b.ThunkBody(FlagHookFn2);
                Tail(b, body + 31, 0x48 - 31, kBodyFlagHook2, [&](Gen& g) {
                    g.mov(g.rcx, g.rdi);
                    StackFrame({rdi}, 0x20).Leave(g);
                    g.jmp(g.qword[g.rip + b.Link(kLinkFlagHook2)]);
                });
                b.Emit(body + 0x48, 2, "the jne target in FlagHookFn2", [&](Gen& g) { g.jmp(b.Addr(body + 31), Gen::T_SHORT); });
            }
            // mov edx, [rip+<tls index>] ; mov rax, gs:[0x58] ; mov rax, [rax+rdx*8] ; mov edx, 0x5F8
            {
                const std::uintptr_t m = b.Match(VirtualCall468TargetFn);
                b.PutRel32(m + 2, b.FarField(offsetof(FarData, tlsIndex)), m + 6);
                Tail(b, m + 24, kRoom, kBodyVirtualCall468Target,
                     [&](Gen& g) { g.jmp(g.qword[g.rip + b.Link(kLinkVirtualCall468Target)]); });
            }
            // push rsi ; sub rsp, 0x20 ; test byte [rcx+0xD0], 1
            Tail(b, b.Match(ModelReferenceEffect1Fn) + 13, kRoom, kBodyModelReferenceEffect1, [&](Gen& g) {
                StackFrame({rsi}, 0x20).Leave(g);
                g.jmp(g.qword[g.rip + b.Link(kLinkModelReferenceEffect1)]);
            });
            // push rbx, rbp, rsi, rdi, r12-r15 ; sub rsp, 0xC8 ; mov qword [rsp+0x40], -2
            Tail(b, b.Match(ModelReferenceEffect2Fn) + 29, kRoom, kBodyModelReferenceEffect2, [&](Gen& g) {
                StackFrame({rbx, rbp, rsi, rdi, r12, r13, r14, r15}, 0xC8).Leave(g);
                g.jmp(g.qword[g.rip + b.Link(kLinkModelReferenceEffect2)]);
            });
            // push rbx ; push rdi ; push r14 ; sub rsp, 0x20 ; mov eax, [rcx+0x130]
            Tail(b, b.Match(ShaderReferenceEffect1Fn) + 15, kRoom, kBodyShaderReferenceEffect1, [&](Gen& g) {
                StackFrame({rbx, rdi, r14}, 0x20).Leave(g);
                g.jmp(g.qword[g.rip + b.Link(kLinkShaderReferenceEffect1)]);
            });
        }
    }

    void BuildGameCode(SyntheticImage& image)
    {
        Builder b(image);
        if (b.Room(kPoolBegin, kPoolEnd - kPoolBegin) < kPoolEnd - kPoolBegin)
            throw std::logic_error("stand-in code: the code pool overlaps planted signatures");
        MainUpdate(b);
        UpdateCamera(b);
        NodeUpdate(b);
        BothRoots(b);
        VirtualCall468(b);
        ArmQuery1(b);
        ArmQuery2(b);
        ArmQuery3(b);
        GamepadTest(b);
        ModelEffect1(b);
        ModelEffect2(b);
        ShaderEffect1(b);
        ShaderEffect2(b);
        PitchSite1(b);
        PitchSite2(b);
        PitchSite3(b);
        LoadSite1(b);
        LoadSite2(b);
        Functions(b);
        b.Finish();
    }
}
