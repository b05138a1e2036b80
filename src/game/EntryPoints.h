// Every game function, variable and code location the plug-in touches, named
// once. Each entry is a pattern, a hint (offset from the image base) and a
// resolution rule for the scanner; the result is one absolute address per
// entry, read by the entry's name:
//
//     auto** player = EntryPoints::PlayerVar.as<void*>();   // address of the global
//     EntryPoints::UpdateNodeFn.address();                    // lazy: resolved here once
//
// Eager entries are resolved at load, in table order, by
// ResolveEagerEntryPoints(); lazy entries resolve on their first address()
// call, once, safely against concurrent first callers. For a variable the slot
// holds the variable's address, never its value.
#pragma once

#include "game/Scanner.h"
#include "platform/Platform.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

// One line per entry: X(name, kind, pattern, hint, rule). For ThunkToFunction
// the pattern is the one at the jump target; the load-and-jump sequence itself
// is Scanner::kThunkPattern.
#define LORVANE_EAGER_ENTRY_POINTS(X) \
    X(LoadPatchSite1,             CodeLocation, "48 8B C4 53 ?? 57 48 83 EC 60 0F 29 70 B8",                                        0xC411F0, Direct(-123)) \
    X(LoadPatchSite2,             CodeLocation, "41 B8 05 00 00 00 48 8B ?? 78",                                                    0xC41AA9, Direct(0)) \
    X(MainUpdateCallSite,         CallSite,     "E8 ?? ?? ?? FF 48 8B 5C 24 70 44 3A E5",                                           0x6CAF64, Direct(0)) \
    X(UpdateCameraSite,           CodeLocation, "48 8D 54 24 40 FF 50 18 BE FF FF FF FF",                                           0x50EF6F, Direct(0)) \
    X(NodeUpdateCallSite,         CallSite,     "E8 ?? ?? ?? 00 48 8B 03 48 8B CB FF 90 A8 02 00 00",                               0x6CE107, Direct(0)) \
    X(VirtualCall468Site,         CallSite,     "FF 90 68 04 00 00 4C 8B F8",                                                       0x282A3B, Direct(0)) \
    X(BothRootsCallSite,          CallSite,     "E8 ?? ?? ?? 00 48 8B 8E F0 00 00 00 E8 ?? ?? ?? FF 48 85 C0",                      0x6C82F2, Direct(0)) \
    X(VirtualCall388Site1,        CallSite,     "FF 90 88 03 00 00 84 C0 0F 84 ?? ?? ?? 00 F3 0F 10 ?? ?? ?? ?? 00",                0x725F64, Direct(0)) \
    X(ControllerBufferSite,       CodeLocation, "0F 2F 05 ?? ?? ?? 01 0F 86 A2 01 00 00",                                           0x726CBE, Direct(0)) \
    X(GatedFn,                    Function,     "4C 8B DC 49 89 73 18 4D 89 73 20",                                                 0xB01140, Direct(0)) \
    X(ModelReferenceEffect1Site,  CodeLocation, "F6 C2 01 74 6A 4D 39 6E 30 74 64 49 8B CE",                                        0x5738EB, Direct(0)) \
    X(ModelReferenceEffect2Site,  CallSite,     "E8 ?? 0F 00 00 84 C0 75 07",                                                       0x573615, Direct(0)) \
    X(ShaderReferenceEffect1Site, CallSite,     "E8 ?? ?? ?? 00 84 C0 74 7F 41 0F 28 C1",                                           0x57B3D1, Direct(0)) \
    X(ShaderReferenceEffect2Site, CallSite,     "FF 90 D8 01 00 00 8B 86 30 01 00 00",                                              0x57B4E5, Direct(0)) \
    X(VirtualCall388Site2,        CallSite,     "FF 90 88 03 00 00 84 C0 40 0F 94 C6 EB 03",                                        0x55C291, Direct(0)) \
    X(VirtualCall388Site3,        CallSite,     "FF 90 88 03 00 00 84 C0 75 21 48 8D 54 24 78",                                     0x76A4C3, Direct(0)) \
    X(NopPatchSite1,              CodeLocation, "48 8B 45 88 8B 88 C4 00 00 00 81 E1 E0 00 00 00",                                  0x5FF0CE, Direct(0)) \
    X(NopPatchSite2,              CodeLocation, "44 0F 29 44 24 30 44 0F 28 C1 48 8B D9",                                           0x6150B9, Direct(0)) \
    X(NopPatchSite3,              CodeLocation, "44 0F 29 44 24 30 48 8B D9 F3 44 0F 10 41 48",                                     0x615259, Direct(0)) \
    X(FlagHookFn1,                Function,     "40 53 48 83 EC 20 8B 05 ?? ?? ?? 02 48 8B D9 39 41 3C 75 26",                      0x9A2400, ThunkToFunction) \
    X(FlagHookFn2,                Function,     "40 57 48 83 EC 20 48 8B F9 33 C0 48 8B 49 28 48 85 C9 74 07 83 79 18 09 0F 93 C0 84 C0 75 29", 0x9A2410, ThunkToFunction) \
    X(VirtualCall468TargetFn,     Function,     "8B 15 ?? ?? ?? 03 65 48 8B 04 25 58 00 00 00 48 8B 04 D0 BA F8 05 00 00",          0x2A3C30, Direct(0)) \
    X(ModelReferenceEffect1Fn,    Function,     "40 56 48 83 EC 20 F6 81 D0 00 00 00 01",                                           0x574560, Direct(0)) \
    X(ModelReferenceEffect2Fn,    Function,     "40 53 55 56 57 41 54 41 55 41 56 41 57 48 81 EC C8 00 00 00 48 C7 44 24 40 FE FF FF FF", 0x574600, Direct(0)) \
    X(ShaderReferenceEffect1Fn,   Function,     "40 53 57 41 56 48 83 EC 20 8B 81 30 01 00 00",                                     0x57CFC0, Direct(0)) \
    X(ClassifyObjectFn,           Function,     "48 83 EC 38 4C 8B D1 49 8B C0",                                                    0x9784F0, Direct(0)) \
    X(NodeTypeId1,                TypeIdentity, "48 8D 0D ?? ?? ?? 02 0F 1F 00 48 3B C1 0f 84 E4 00 00 00",                         0x1CE596, Relative(3)) \
    X(NodeTypeId2,                TypeIdentity, "48 8D 0D ?? ?? ?? ?? 48 3B C1 74 4D 48 8B 40 08 48 85 C0 75 F2 8B 47 28",          0x1DF1E9, Relative(3)) \
    X(NodeTypeId3,                TypeIdentity, "48 8D 0D ?? ?? ?? 02 48 3B C1 75 1E 41 B0 01",                                     0xD7A966, Relative(3)) \
    X(GameBoolVar,                Variable,     "88 05 ?? ?? ?? 02 40 0F B6 C7",                                                    0x30FDA6, Relative(2)) \
    X(NodeUpdateTimeVar,          Variable,     "F3 0F 10 05 ?? ?? ?? 01 48 8D 54 24 30 48 8B 89 98 00 00 00",                      0x15BDE4, Relative(4)) \
    X(DefaultFOVVar,              Variable,     "F3 0F 11 35 ?? ?? ?? 01 0F 28 B4 24 80 00 00 00",                                  0x32CFA5, Relative(4)) \
    X(NearDistanceVar,            Variable,     "F3 0F 10 1D ?? ?? ?? 01 0F 28 D1 F3 0F 10 A3 94 01 00 00",                         0x3CAE87, Relative(4)) \
    X(CameraDistanceBaseVar,      Variable,     "F3 0F 10 05 ?? ?? ?? 01 F3 0F 11 41 78 84 D2",                                     0x87C6D0, Relative(4)) \
    X(SittingMaxLookingDownVar,   Variable,     "F3 0F 10 35 ?? ?? ?? 01 F3 0F 59 35 ?? ?? ?? 01 44 0F 2F C7",                      0x615322, Relative(4)) \
    X(MountedMaxLookingUpVar,     Variable,     "F3 0F 10 3D ?? ?? ?? 01 F3 0F 59 3D ?? ?? ?? ?? EB ?? 48 8B ?? E8",                0x61512A, Relative(4)) \
    X(MountedMaxLookingDownVar,   Variable,     "F3 0F 10 35 ?? ?? ?? 01 F3 0F 59 35 ?? ?? ?? ?? F3 0F 10 3D ?? ?? ?? 01",          0x6152C1, Relative(4)) \
    X(FlyingMaxLookingUpVar,      Variable,     "F3 0F 10 3D ?? ?? ?? 01 F3 0F 59 3D ?? ?? ?? ?? EB ?? 8B 83 C0",                   0x6152F7, Relative(4)) \
    X(FlyingMaxLookingDownVar,    Variable,     "F3 0F 10 35 ?? ?? ?? 01 F3 0F 10 3D ?? ?? ?? 01 F3 0F 59 3D ?? ?? ?? ?? EB ?? 8B 83 C0", 0x6152EF, Relative(4)) \
    X(GameBoolFn,                 Function,     "48 8B 91 A0 01 00 00 48 85 D2 74 09",                                              0x9A2440, ThunkToFunction) \
    X(SlotRefreshFn,              Function,     "40 53 48 83 EC 30 48 8B 05 ?? ?? ?? ?? 48 8B D9 48 39 81 B8 00 00 00",             0x55D9F0, Direct(0)) \
    X(PlayerVar,                  Variable,     "48 8B 0D ?? ?? ?? 02 E8 ?? ?? ?? 00 48 8B D0 48 8D 4F 70",                         0x17C5E6, Relative(3))

#define LORVANE_LAZY_ENTRY_POINTS(X) \
    X(CameraVar,                  Variable,     "48 8B 0D ?? ?? ?? 02 0F 28 CE E8 ?? ?? ?? 00 0F 28 74 24 30",                      0x2D1E28, Relative(3)) \
    X(MenuManagerVar,             Variable,     "48 8B 05 ?? ?? ?? ?? 83 B8 60 01 00 00 00 77 17",                                  0x1503AF, Relative(3)) \
    X(StatusObjectVar,            Variable,     "48 8B 0D ?? ?? ?? ?? 48 85 C9 74 30",                                              0x5DE790, Relative(3)) \
    X(ControlsObjectVar,          Variable,     "48 8B 0D ?? ?? ?? 02 41 B1 01 45 0F B6 C1 E8 ?? ?? ?? 00 39 5D 1B",                0x30FBFF, Relative(3)) \
    X(UpdateNodeFn,               Function,     "40 53 48 83 EC 20 48 8B 01 45 33 C0 48 8B D9 FF 90 60 01 00 00",                   0xC7EDA0, Direct(0)) \
    X(AcquireLockFn,              Function,     "39 07 75 0A F0 FF 47 04 48 83 C4 20 5F C3 8B 47 04",                               0xC2CD5F, Direct(-15)) \
    X(ReleaseLockFn,              Function,     "0F AE F0 48 83 C4 20 5B C3 CC",                                                    0xC2CFF6, Direct(26)) \
    X(IsMenuOpenFn,               Function,     "40 53 48 83 EC 40 48 C7 44 24 20 FE FF FF FF 33 C0",                               0xF05300, Direct(0)) \
    X(MakeNameFn,                 Function,     "40 53 48 83 EC 20 48 C7 01 00 00 00 00 48 8B D9",                                  0xC4F780, Direct(0))

enum class EntryKind : std::uint8_t
{
    CodeLocation,  // patched in place
    CallSite,      // a call instruction that is redirected
    Function,      // called or detoured
    Variable,      // the address of a game global
    TypeIdentity,  // an address compared with values the game reports
};

enum class EntryWhen : std::uint8_t
{
    Eager,  // resolved at load
    Lazy,   // resolved on first use
};

const char* EntryKindName(EntryKind kind);  // "code location", "call site", ...

class GameEntryPoint
{
public:
    constexpr GameEntryPoint(const char* name, EntryKind kind, const char* pattern, std::uint64_t hint,
                             Scanner::Rule rule, EntryWhen when)
        : m_Name(name), m_Kind(kind), m_Pattern(pattern), m_Hint(hint), m_Rule(rule), m_When(when)
    {
    }
    GameEntryPoint(const GameEntryPoint&) = delete;
    GameEntryPoint& operator=(const GameEntryPoint&) = delete;

    const char* Name() const { return m_Name; }
    EntryKind Kind() const { return m_Kind; }
    // The entry's own pattern; for ThunkToFunction the one at the jump target.
    const char* Pattern() const { return m_Pattern; }
    std::uint64_t Hint() const { return m_Hint; }
    // The rule as listed (a ThunkToFunction rule carries no pattern here).
    Scanner::Rule Rule() const { return m_Rule; }
    EntryWhen When() const { return m_When; }

    // What the scanner is asked to find: the pattern it searches for and the
    // rule with everything it needs (for ThunkToFunction: kThunkPattern, and
    // the entry's pattern as the second one).
    const char* SearchPattern() const;
    Scanner::Rule SearchRule() const;

    // The resolved absolute address. Eager entries return their slot (0 before
    // ResolveEagerEntryPoints has run); lazy entries resolve against the host
    // image on the first call, fatally when the pattern is missing.
    std::uintptr_t address() const
    {
        if (m_Resolved.load(std::memory_order_acquire) || m_When == EntryWhen::Eager) [[likely]]
            return m_Slot.load(std::memory_order_relaxed);
        return ResolveLazy();
    }
    template <class T>
    T* as() const
    {
        return reinterpret_cast<T*>(address());
    }
    // A function entry as a callable of type Fn (null while unresolved).
    template <class Fn>
    Fn function() const
    {
        return reinterpret_cast<Fn>(address());
    }
    bool IsResolved() const { return m_Resolved.load(std::memory_order_acquire); }

private:
    friend void ResolveEagerEntryPoints(const Platform::ImageSpan& image);
    friend void ClearEntryPointSlots();
    friend void AssignEntryPoint(GameEntryPoint& entry, std::uintptr_t address);
    void Store(std::uintptr_t address) const;
    std::uintptr_t ResolveLazy() const;  // first use of a lazy entry

    const char* m_Name;
    EntryKind m_Kind;
    const char* m_Pattern;
    std::uint64_t m_Hint;
    Scanner::Rule m_Rule;
    EntryWhen m_When;
    mutable std::atomic<std::uintptr_t> m_Slot{0};
    mutable std::atomic<bool> m_Resolved{false};
};

namespace EntryPoints
{
#define LORVANE_DECLARE_ENTRY(name, kind, pattern, hint, rule) extern GameEntryPoint name;
    LORVANE_EAGER_ENTRY_POINTS(LORVANE_DECLARE_ENTRY)
    LORVANE_LAZY_ENTRY_POINTS(LORVANE_DECLARE_ENTRY)
#undef LORVANE_DECLARE_ENTRY

#define LORVANE_COUNT_ENTRY(name, kind, pattern, hint, rule) +1
    inline constexpr std::size_t kEagerCount = 0 LORVANE_EAGER_ENTRY_POINTS(LORVANE_COUNT_ENTRY);
    inline constexpr std::size_t kLazyCount = 0 LORVANE_LAZY_ENTRY_POINTS(LORVANE_COUNT_ENTRY);
#undef LORVANE_COUNT_ENTRY
    inline constexpr std::size_t kCount = kEagerCount + kLazyCount;

    // Every entry: the eager ones in resolution order, then the lazy ones.
    std::span<GameEntryPoint* const> All();
    std::span<GameEntryPoint* const> Eager();
    std::span<GameEntryPoint* const> Lazy();
    // The entry with this name, null when there is none.
    GameEntryPoint* Find(const char* name);

    // One entry tried against an image without touching its slot.
    struct Probe
    {
        const GameEntryPoint* entry = nullptr;
        Scanner::Resolution resolution;
    };
    Probe TryResolve(const GameEntryPoint& entry, const Platform::ImageSpan& image);
    // All entries, in All() order; never fatal, never touches a slot.
    std::array<Probe, kCount> TryResolveAll(const Platform::ImageSpan& image);
}

// Makes `image` the host image and resolves every eager entry in table order;
// a missing or malformed signature ends the process (Scanner::ReportFatal).
void ResolveEagerEntryPoints(const Platform::ImageSpan& image);

// Fills one slot with a known address without scanning: the model host of the
// tests places the entries on its own objects and functions with it. A lazy
// entry so assigned counts as resolved.
void AssignEntryPoint(GameEntryPoint& entry, std::uintptr_t address);

// Empties every slot, so that a test or tool can resolve against another image.
// Not for use while other threads read entries.
void ClearEntryPointSlots();
