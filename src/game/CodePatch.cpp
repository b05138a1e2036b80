/*
 * Changes machine code in the running process, either at a single call site or at the entry of a
 * function. RedirectCall classifies the instruction, takes a page near it, writes an absolute jump
 * to the hook there and only then aims the site at that page, putting old bytes back when a later
 * write fails. Site bytes are changed through WriteCodeBytes, which handles page protection and
 * the instruction cache. DetourFunction leaves the rewriting to the Hook library and initializes
 * it on first use.
 */
#include "game/CodePatch.h"

#include "hook/Detour.h"
#include "platform/Platform.h"

#include <cstring>
#include <limits>
#include <mutex>

namespace Patch
{
    namespace
    {
        // The form decides both how the old callee is found and how much of the site is rewritten:
        // a relative branch takes 5 bytes, the other two supported forms take 6.
        enum class CallForm
        {
            Unsupported,
            Relative, // E8 / E9 rel32
            Pointer,  // FF 15 rel32
            Virtual,  // FF 90..97 disp32, not FF 94
        };

        CallForm Classify(const std::uint8_t* site)
        {
            // A jump is accepted beside a call because both have the same layout. Only the four
            // bytes after the opcode are replaced later, so a tail jump stays a jump.
            if (site[0] == 0xE8 || site[0] == 0xE9)
                return CallForm::Relative;
            if (site[0] != 0xFF)
                return CallForm::Unsupported;
            if (site[1] == 0x15)
                return CallForm::Pointer;
            // mod 10, reg 010 (call), r/m 100 needs a SIB byte: another length.
            if (site[1] >= 0x90 && site[1] <= 0x97 && site[1] != 0x94)
                return CallForm::Virtual;
            return CallForm::Unsupported;
        }

        // Copied bytewise because the operand may sit at an unaligned address. The signed result
        // matters: widened to pointer size, it keeps backward targets correct.
        std::int32_t ReadRel32(std::uintptr_t at)
        {
            std::int32_t value;
            std::memcpy(&value, reinterpret_cast<const void*>(at), sizeof(value));
            return value;
        }

        std::uint8_t* AllocateRedirectPage(std::uintptr_t site)
        {
            const RedirectWindow window = RedirectPageWindow(site);
            // Walks upward from the low end of the window and takes the first address where the
            // allocation succeeds, so failed attempts are expected and not reported.
            for (std::uintptr_t candidate = window.first; candidate < window.end; candidate += kRedirectPageStep)
            {
                if (void* page = Platform::AllocateAt(reinterpret_cast<void*>(candidate), kRedirectPageSize))
                    return static_cast<std::uint8_t*>(page);
                // Without this stop, a step past the highest address would wrap to a low one,
                // which is again below the end, and the loop would start over.
                if (candidate > std::numeric_limits<std::uintptr_t>::max() - kRedirectPageStep)
                    break;
            }
            return nullptr;
        }
    }

    void EmitAbsoluteJump(void* at, std::uintptr_t destination)
    {
        // A jump through the address at zero distance from its own end, which is the 8 bytes
        // stored right behind it: 6 + 8 = 14 bytes. It reaches any 64-bit address, changes no
        // register and works wherever it is placed. The target memory must already be writable.
        static constexpr std::uint8_t kJumpThroughNext[6] = {0xFF, 0x25, 0x00, 0x00, 0x00, 0x00};
        auto* p = static_cast<std::uint8_t*>(at);
        std::memcpy(p, kJumpThroughNext, sizeof(kJumpThroughNext));
        const std::uint64_t address = destination;
        std::memcpy(p + sizeof(kJumpThroughNext), &address, sizeof(address));
        Platform::FlushInstructionCache(at, kAbsoluteJumpSize);
    }

    bool WriteCodeBytes(std::uintptr_t address, std::span<const std::uint8_t> bytes)
    {
        if (bytes.empty())
            return true;
        void* target = reinterpret_cast<void*>(address);
        std::uint32_t previous = 0;
        // A refusal returns before the copy, so false means that no byte has changed; RedirectCall
        // relies on this when it decides what to put back.
        if (!Platform::Protect(target, bytes.size(), Platform::Protection::ReadWriteExecute, &previous))
            return false;
        std::memcpy(target, bytes.data(), bytes.size());
        Platform::RestoreProtection(target, bytes.size(), previous);
        // The processor may still hold the old instructions, so the range is flushed after the
        // copy.
        Platform::FlushInstructionCache(target, bytes.size());
        return true;
    }

    bool WriteCodeBytes(std::uintptr_t address, std::initializer_list<std::uint8_t> bytes)
    {
        return WriteCodeBytes(address, std::span<const std::uint8_t>(bytes.begin(), bytes.size()));
    }

    RedirectWindow RedirectPageWindow(std::uintptr_t site)
    {
        constexpr std::uintptr_t kMax = std::numeric_limits<std::uintptr_t>::max();
        // Rounding up adds step - 1, which would wrap for a site this close to the top.
        if (site > kMax - (kRedirectPageStep - 1))
            return {}; // cannot be rounded up
        const std::uintptr_t a = (site + kRedirectPageStep - 1) & ~(kRedirectPageStep - 1);
        RedirectWindow window;
        // The subtraction is done only when it cannot go below zero; otherwise the floor is used
        // directly. The next test also raises a low result to the floor.
        window.first = a >= kRedirectPageReach ? a - kRedirectPageReach : kRedirectPageFloor;
        if (window.first < kRedirectPageFloor)
            window.first = kRedirectPageFloor;
        // The end is exclusive. If adding the reach would overflow, only the part below the
        // rounded site is searched.
        window.end = a > kMax - kRedirectPageReach ? a : a + kRedirectPageReach;
        if (window.first >= window.end)
            window = {};
        return window;
    }

    bool RedirectCall(std::uintptr_t site, void** saved, std::uintptr_t hook, const char** why)
    {
        const char* ignored = nullptr;
        // Bound to the caller's pointer or to a local dummy, so the failure paths can assign a
        // reason without testing for null. On success the caller's text is left untouched.
        const char*& reason = why ? *why : ignored;
        const CallForm form = Classify(reinterpret_cast<const std::uint8_t*>(site));
        if (form == CallForm::Unsupported)
        {
            reason = "the instruction at the site is not a call this plug-in can redirect";
            return false;
        }

        std::uint8_t* page = AllocateRedirectPage(site);
        if (!page)
        {
            reason = "no free page within 2 GB of the site";
            return false;
        }
        std::uint8_t original[6];
        // Saved before the first write to the site, because the failure paths below restore from
        // this copy.
        std::memcpy(original, reinterpret_cast<const void*>(site), sizeof(original));
        EmitAbsoluteJump(page, hook);

        // The old callee has to be read while the site still holds its original operand. For a
        // virtual call nothing is stored: its callee depends on a register at run time and cannot
        // be read from the instruction.
        if (saved)
        {
            if (form == CallForm::Relative)
            {
                // The distance counts from the end of the 5-byte instruction: a call at 0x1000
                // with operand 0x20 leads to 0x1025.
                const std::uintptr_t target = site + 5 + static_cast<std::intptr_t>(ReadRel32(site + 1));
                *saved = reinterpret_cast<void*>(target);
            }
            else if (form == CallForm::Pointer)
            {
                // The callee is the pointer held in the referenced slot, not
                // the slot's own address.
                const std::uintptr_t slot = site + 6 + static_cast<std::intptr_t>(ReadRel32(site + 2));
                std::memcpy(saved, reinterpret_cast<const void*>(slot), sizeof(void*));
            }
        }

        if (form == CallForm::Pointer || form == CallForm::Virtual)
        {
            // Turns the 6-byte call into a 5-byte relative call and a one-byte no-op. FF 15 d0 d1
            // d2 d3 becomes E8 15 d0 d1 d2 90 here, and the displacement then fills the four
            // middle bytes. The call returns to site + 5, so that byte must be a valid
            // instruction.
            if (!WriteCodeBytes(site, {0xE8}))
            {
                Platform::Free(page, kRedirectPageSize);
                reason = "the site could not be made writable";
                return false;
            }
            if (!WriteCodeBytes(site + 5, {0x90}))
            {
                // Put the first byte back: a half-rewritten call must never stay.
                WriteCodeBytes(site, {original[0]});
                Platform::Free(page, kRedirectPageSize);
                reason = "the site could not be made writable";
                return false;
            }
        }

        // Unsigned subtraction wraps for a page below the site, and its low 32 bits are then the
        // right negative distance. Site 0x140001000 with page 0x13FFF0000 gives 0xFFFEEFFB, which
        // is -0x11005.
        const auto displacement =
            static_cast<std::int32_t>(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(page) - (site + 5)));
        std::uint8_t bytes[sizeof(displacement)];
        std::memcpy(bytes, &displacement, sizeof(bytes));
        if (!WriteCodeBytes(site + 1, std::span<const std::uint8_t>(bytes, sizeof(bytes))))
        {
            // A relative branch has not been changed at this point, as the failed write left it
            // alone. The other forms already carry the new opcode and the no-op, so all six bytes
            // go back.
            if (form != CallForm::Relative)
                WriteCodeBytes(site, std::span<const std::uint8_t>(original, sizeof(original)));
            Platform::Free(page, kRedirectPageSize);
            reason = "the site could not be made writable";
            return false;
        }
        // The page is kept, since the site now runs through the jump in it.
        return true;
    }

    bool DetourFunction(std::uintptr_t target, std::uintptr_t hook, void** saved, const char** why)
    {
        const char* ignored = nullptr;
        const char*& reason = why ? *why : ignored;
        static std::mutex lock;
        static bool initialized = false;
        {
            // The lock covers only the one-time setup, so two first callers do not both initialize
            // the library. After a failure the flag stays false and the next call tries again.
            std::lock_guard<std::mutex> guard(lock);
            if (!initialized)
            {
                const Hook::Status status = Hook::Initialize();
                // Another user of the library in this process may have initialized it first, which
                // serves just as well.
                if (status != Hook::Status::Ok && status != Hook::Status::AlreadyInitialized)
                {
                    reason = Hook::StatusText(status);
                    return false;
                }
                initialized = true;
            }
        }
        Hook::Status status = Hook::Create(reinterpret_cast<void*>(target), reinterpret_cast<void*>(hook), saved);
        // Enabling is tried only after a successful Create, and the one status variable carries
        // the failure of either step to the shared report below.
        if (status == Hook::Status::Ok)
            status = Hook::Enable(reinterpret_cast<void*>(target));
        if (status != Hook::Status::Ok)
        {
            reason = Hook::StatusText(status);
            return false;
        }
        return true;
    }
}
