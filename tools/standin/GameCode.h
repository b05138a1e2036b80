// The stand-in game's own code, planted around the signatures of the
// synthetic game image: one small routine per patched site, whose body runs
// through the planted bytes at the site exactly as the game's code would, and
// the tails of the game functions the plug-in calls or detours, which end in
// the model host's functions.
//
// MakeGameImage writes the routines into the image at build time (Xbyak);
// the stand-in finds them through the directory at image offset
// kDirectoryOffset and, before any of them runs, fills the link block (the
// addresses of the C++ functions the planted code jumps to). Every routine
// counts how often the game reached its site ("arrived") and how often
// control came back into the game's code behind the site ("passed"); every
// game function counts how often its own body ran.
//
// Layout (offsets from the image base):
//   kDirectoryOffset  the directory (in the code section, read-only)
//   kLinkOffset       LinkBlock, in the uninitialised variables section
//   kFarDataOffset    FarData, variables reached by "?? ?? ?? 02/03" fields
#pragma once

#include <cstddef>
#include <cstdint>

namespace StandIn
{
    inline constexpr std::uintptr_t kDirectoryOffset = 0x1000;
    inline constexpr std::uintptr_t kLinkOffset = 0x2200000;
    inline constexpr std::uintptr_t kFarDataOffset = 0x3300000;
    // The variables section covers [0x2000000, kVariablesEnd).
    inline constexpr std::uintptr_t kVariablesEnd = 0x3400000;

    // The game's routines, one per patched site. Calling convention: Windows
    // x64; arguments as listed.
    enum Routine : std::uint32_t
    {
        kMainUpdate,      // (a, b, c, d): the call at MainUpdateCallSite
        kUpdateCamera,    // (state, -, r8, r9): the state's slot 3 through UpdateCameraSite
        kNodeUpdate,      // (node, record, owner): the call at NodeUpdateCallSite, then owner's slot 85
        kBothRoots,       // (object, a, b, c): the call at BothRootsCallSite
        kVirtualCall468,  // (object) -> its slot 141's result, through VirtualCall468Site
        kArmQuery1,       // (object) -> bool, VirtualCall388Site1 (slot 113)
        kArmQuery2,       // (object) -> bool, VirtualCall388Site2
        kArmQuery3,       // (object) -> bool, VirtualCall388Site3
        kGamepadTest,     // (float stick, float* threshold) -> stick above the threshold; the
                          //   threshold the compare used is stored through the pointer
        kModelEffect1,    // (effect, target): ModelReferenceEffect1Site
        kModelEffect2,    // (effect, target) -> bool: ModelReferenceEffect2Site
        kShaderEffect1,   // (effect, target) -> bool: ShaderReferenceEffect1Site
        kShaderEffect2,   // (effect, target): ShaderReferenceEffect2Site
        kPitchSite1,      // (player) -> 1 when the instruction at NopPatchSite1 + 0x16 still runs
        kPitchSite2,      // (player) -> the same for NopPatchSite2 + 0x5F
        kPitchSite3,      // (player) -> the same for NopPatchSite3 + 0x66
        kLoadSite1,       // () -> the immediate the instruction at LoadPatchSite1 loads
        kLoadSite2,       // (player) -> the immediate at LoadPatchSite2
        kRoutineCount
    };

    // The entry each routine runs through, in Routine order.
    inline constexpr const char* kRoutineSites[kRoutineCount] = {
        "MainUpdateCallSite",        "UpdateCameraSite",          "NodeUpdateCallSite",
        "BothRootsCallSite",         "VirtualCall468Site",        "VirtualCall388Site1",
        "VirtualCall388Site2",       "VirtualCall388Site3",       "ControllerBufferSite",
        "ModelReferenceEffect1Site", "ModelReferenceEffect2Site", "ShaderReferenceEffect1Site",
        "ShaderReferenceEffect2Site", "NopPatchSite1",            "NopPatchSite2",
        "NopPatchSite3",             "LoadPatchSite1",            "LoadPatchSite2",
    };

    // Game functions whose own body counts its runs.
    enum Body : std::uint32_t
    {
        kBodyUpdateNode,
        kBodyAcquireLock,
        kBodyReleaseLock,
        kBodyIsMenuOpen,
        kBodyMakeName,
        kBodyGameBool,
        kBodyClassifyObject,
        kBodySlotRefresh,
        kBodyGated,
        kBodyFlagHook1,
        kBodyFlagHook2,
        kBodyVirtualCall468Target,
        kBodyModelReferenceEffect1,
        kBodyModelReferenceEffect2,
        kBodyShaderReferenceEffect1,
        kBodyCount
    };

    inline constexpr const char* kBodyFunctions[kBodyCount] = {
        "UpdateNodeFn",     "AcquireLockFn",           "ReleaseLockFn",           "IsMenuOpenFn",
        "MakeNameFn",       "GameBoolFn",              "ClassifyObjectFn",        "SlotRefreshFn",
        "GatedFn",          "FlagHookFn1",             "FlagHookFn2",             "VirtualCall468TargetFn",
        "ModelReferenceEffect1Fn", "ModelReferenceEffect2Fn", "ShaderReferenceEffect1Fn",
    };

    // Where the planted code goes on in C++: each slot holds a function's
    // address (Windows x64 convention).
    enum Link : std::uint32_t
    {
        kLinkMainUpdate,          // the game's main-update routine (a, b, c, d)
        kLinkBothRootsTarget,     // the routine called at BothRootsCallSite (object, a, b, c)
        kLinkBothRootsNext,       // the call after it (object) -> pointer
        kLinkAcquireLock,
        kLinkReleaseLock,
        kLinkIsMenuOpen,
        kLinkMakeName,
        kLinkGameBool,
        kLinkClassifyObject,
        kLinkSlotRefresh,
        kLinkGated,
        kLinkFlagHook1,
        kLinkFlagHook2,
        kLinkVirtualCall468Target,
        kLinkModelReferenceEffect1,
        kLinkModelReferenceEffect2,
        kLinkShaderReferenceEffect1,
        kLinkCount
    };

    struct LinkBlock
    {
        std::uint64_t link[kLinkCount];
        std::uint64_t arrived[kRoutineCount];
        std::uint64_t passed[kRoutineCount];
        std::uint64_t body[kBodyCount];
        float gamepadThreshold;       // the game's own constant at ControllerBufferSite
        float pitchScale;             // constants the pitch code around NopPatchSite3 reads
        float pitchScale2;
        float pad;
        std::uint64_t slotRefreshKey; // the global SlotRefreshFn compares with
    };

    struct FarData
    {
        std::uint32_t tlsIndex;       // VirtualCall468TargetFn's thread-local slot index
        std::uint32_t pad;
        std::uint32_t flagHook1Key;   // the global FlagHookFn1 compares with
    };

    inline constexpr char kDirectoryMagic[8] = {'S', 'T', 'A', 'N', 'D', 'I', 'N', '1'};

    struct Directory
    {
        char magic[8];
        std::uint32_t routine[kRoutineCount];  // image offset of each routine's entry
    };
}

namespace LorvaneModel
{
    class SyntheticImage;
}

namespace StandIn
{
    // Plants the routines, the function tails and the directory into `image`
    // (the bytes the stand-in's code section is made of). Throws
    // std::logic_error when a piece does not fit where its site needs it, or
    // when the planted code would change what any signature resolves to.
    void BuildGameCode(LorvaneModel::SyntheticImage& image);
}
