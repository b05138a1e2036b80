// Results of the detour layer. Every operation reports one of these; callers
// log one line with StatusText() naming the hook and the reason.
#pragma once

namespace Hook
{
    enum class Status
    {
        Ok = 0,
        AlreadyInitialized,     // Initialize() was called before
        NotInitialized,         // Create() before Initialize()
        InvalidArgument,        // null target or detour
        AlreadyCreated,         // the target has a hook already
        NotCreated,             // Enable() of a target without a hook
        AlreadyEnabled,         // Enable() of a hook that is in place
        UndecodableInstruction, // the prologue holds bytes that are no valid instruction
        FunctionTooShort,       // a return, jump or int3/ud2 padding ends the function before the jump fits
        BranchIntoPatch,        // a copied branch lands inside the bytes that are overwritten
        UnsupportedInstruction, // an instruction that cannot be moved (LOOP, JRCXZ, XBEGIN, EIP-relative, ...)
        OutOfReach,             // a RIP-relative operand cannot be reached from the trampoline
        TrampolineTooLarge,     // the relocated prologue does not fit a trampoline slot
        NoMemory,               // no trampoline memory could be allocated
        ProtectFailed,          // the target's protection could not be changed
    };

    // A short lower-case text for log lines, e.g. "function too short to patch".
    const char* StatusText(Status status);
}
