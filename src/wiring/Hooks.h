// The hooks the game calls once the patches are in place. One small struct
// per hook: `thunk` is what the patch makes the game call (Windows x64
// convention), and where the game's replaced callee has to be kept, `original`
// is the saved-entry slot the installation fills before the hook is
// reachable:
//
//   hook                        installed at                           original
//   MainUpdateHook              MainUpdateCallSite (redirect)          saved entry
//   UpdateCameraHook            UpdateCameraSite (stub)                - (the state's slot 3)
//   NodeUpdateHook              NodeUpdateCallSite (redirect)          - (UpdateNodeFn)
//   VirtualCall468Hook          VirtualCall468Site (indirect call)     - (VirtualCall468TargetFn)
//   BothRootsHook               BothRootsCallSite (redirect)           saved entry
//   VirtualCall388Hook1         VirtualCall388Site1 (indirect call)    - (the object's slot 113)
//   ControllerBufferHook        ControllerBufferSite (stub)            -
//   GatedHook                   GatedFn (detour)                       saved entry
//   VirtualCall388Hook2         VirtualCall388Site2 and Site3          -
//   ModelReferenceEffect1Hook   ModelReferenceEffect1Site (stub)       - (ModelReferenceEffect1Fn)
//   ModelReferenceEffect2Hook   ModelReferenceEffect2Site (stub)       - (ModelReferenceEffect2Fn)
//   ShaderReferenceEffect1Hook  ShaderReferenceEffect1Site (stub)      - (ShaderReferenceEffect1Fn)
//   ShaderReferenceEffect2Hook  ShaderReferenceEffect2Site (stub)      - (the effect's slot 59)
//   FlagHook1                   FlagHookFn1 (detour)                   saved entry
//   FlagHook2                   FlagHookFn2 (detour)                   saved entry
//
// Every hook reads the controller through LorvaneSE::Instance(); before it is
// published, and wherever a game object is missing, a hook only does what the
// game's own code would have done.
#pragma once

#include "game/GameLayout.h"
#include "platform/Abi.h"

#include <cstdint>

namespace Hooks
{
    // The game's call, then the controller's Refresh.
    struct MainUpdateHook
    {
        static void GAME_CALL thunk(void* a, void* b, void* c, void* d);
        static inline Game::MainUpdateFnType original = nullptr;
    };

    // The replaced virtual call (slot 3 of the object's table, same
    // arguments), then the controller's UpdateCamera.
    struct UpdateCameraHook
    {
        static void GAME_CALL thunk(void* state, void* stack, void* r8, void* r9);
    };

    // UpdateNodeFn with the game's arguments in place of the replaced callee,
    // then the body pass of the first-person view.
    struct NodeUpdateHook
    {
        static void GAME_CALL thunk(void* node, Game::NodeUpdateRecord* record);
    };

    // VirtualCall468TargetFn with the same arguments, returning its result.
    struct VirtualCall468Hook
    {
        static std::uint64_t GAME_CALL thunk(void* a, void* b, void* c, void* d);
    };

    // The game's routine once with the player's first-person root and once
    // with its third-person root in place of the object.
    struct BothRootsHook
    {
        static void GAME_CALL thunk(void* object, void* a, std::uint8_t b, std::uint8_t c);
        static inline Game::BothRootsFnType original = nullptr;
    };

    // The replaced virtual call (slot 113), its result discarded; then the
    // controller's answer.
    struct VirtualCall388Hook1
    {
        static bool GAME_CALL thunk(void* object);
    };

    // The gamepad threshold the game compares against.
    struct ControllerBufferHook
    {
        static float GAME_CALL thunk();
    };

    // The game routine, unless the controller's state says to skip it (then 0).
    struct GatedHook
    {
        static std::uint64_t GAME_CALL thunk(void* a, void* b, void* c);
        static inline Game::GatedFnType original = nullptr;
    };

    // Replaces the virtual call: UseThirdPersonArms(); the game's operation is
    // not called.
    struct VirtualCall388Hook2
    {
        static bool GAME_CALL thunk(void* object);
    };

    // The effect hooks: the game routine with the effect object alone, with
    // bit 0 of the player's byte +0xBDB set around the call when the first-
    // person body decides so.
    struct ModelReferenceEffect1Hook
    {
        static std::uint64_t GAME_CALL thunk(void* effect, void* target);
    };
    struct ModelReferenceEffect2Hook
    {
        static std::uint64_t GAME_CALL thunk(void* effect, void* target);
    };
    struct ShaderReferenceEffect1Hook
    {
        static std::uint64_t GAME_CALL thunk(void* effect, void* target);
    };
    struct ShaderReferenceEffect2Hook
    {
        static std::uint64_t GAME_CALL thunk(void* effect, void* target);
    };

    // The game routine, then m_CameraAtHead cleared (FlagHook1) or set
    // (FlagHook2); the routine's floating-point result is passed back.
    struct FlagHook1
    {
        static float GAME_CALL thunk(void* object);
        static inline Game::FlagHookFnType original = nullptr;
    };
    struct FlagHook2
    {
        static float GAME_CALL thunk(void* object);
        static inline Game::FlagHookFnType original = nullptr;
    };
}
