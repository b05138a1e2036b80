// The game's objects as the plug-in reads and writes them. Every offset,
// virtual slot and bit position of the game that the camera code relies on is
// written here once, next to what it is; nothing else spells an offset.
//
// Objects are opaque addresses (`void*`); the accessors return references into
// them, so `Game::Player::LookAngle(p) = x` writes the game's own float.
// Game functions and virtual operations use the Windows x64 convention.
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/Abi.h"

namespace Game
{
    template <class T>
    inline T& At(void* object, std::uintptr_t offset)
    {
        return *reinterpret_cast<T*>(static_cast<std::uint8_t*>(object) + offset);
    }

    // An object's virtual table.
    inline void** VirtualTable(void* object) { return *static_cast<void***>(object); }

    // Entry `slot` of an object's virtual table.
    inline void* VirtualSlot(void* object, unsigned slot) { return VirtualTable(object)[slot]; }

    // ---- functions called through entry points ----------------------------

    // Second argument of the game's scene-node update.
    struct NodeUpdateRecord
    {
        float time;            // +0x0 the value of NodeUpdateTimeVar
        std::uint32_t flags;   // +0x4 always 1
    };
    static_assert(sizeof(NodeUpdateRecord) == 8);

    // The game's name handle, built from a text by MakeNameFn.
    struct NameHandle
    {
        void* data = nullptr;
    };

    using UpdateNodeFnType = void(GAME_CALL*)(void* node, NodeUpdateRecord* record);
    using LockFnType = void(GAME_CALL*)(void* lock);
    using IsMenuOpenFnType = bool(GAME_CALL*)(void* menuManager, NameHandle* name);
    using MakeNameFnType = NameHandle*(GAME_CALL*)(NameHandle* out, const char* text);
    using GameBoolFnType = bool(GAME_CALL*)();
    using ClassifyObjectFnType = std::int32_t(GAME_CALL*)(void*, void*, void* player, void*);
    using SlotRefreshFnType = void(GAME_CALL*)(void* slot);

    // The routines the hooks of the install list chain to or replace.
    using MainUpdateFnType = void(GAME_CALL*)(void* a, void* b, void* c, void* d);
    using VirtualCall468FnType = std::uint64_t(GAME_CALL*)(void* a, void* b, void* c, void* d);
    using BothRootsFnType = void(GAME_CALL*)(void* object, void* a, std::uint8_t b, std::uint8_t c);
    using GatedFnType = std::uint64_t(GAME_CALL*)(void* a, void* b, void* c);
    using FlagHookFnType = float(GAME_CALL*)(void* object);
    using EffectFnType = std::uint64_t(GAME_CALL*)(void* effect);
    // Virtual slot 3 of a camera state, as the camera update site calls it.
    using StateUpdateFnType = void(GAME_CALL*)(void* state, void* stack, void* r8, void* r9);
    // Virtual slot 113 of the object at VirtualCall388Site1.
    using ArmQueryFnType = bool(GAME_CALL*)(void* object);

    // ---- the camera object (behind CameraVar) --------------------------------
    namespace Camera
    {
        inline void*& Root(void* camera) { return At<void*>(camera, 0x20); }              // camera root node
        inline void*& CurrentState(void* camera) { return At<void*>(camera, 0x28); }      // current camera state
        inline void*& ThirdPersonState(void* camera) { return At<void*>(camera, 0x100); } // third-person state
        inline float& WorldFOV(void* camera) { return At<float>(camera, 0x13C); }
        inline float& FirstPersonFOV(void* camera) { return At<float>(camera, 0x140); }
    }

    // ---- a camera state object -----------------------------------------------
    namespace CameraState
    {
        inline std::uint32_t& Id(void* state) { return At<std::uint32_t>(state, 0x18); }
        inline std::uint8_t& Byte28(void* state) { return At<std::uint8_t>(state, 0x28); }   // tested against 0
        inline float& Angle68(void* state) { return At<float>(state, 0x68); }                // an angle, radians
        inline float& Distance74(void* state) { return At<float>(state, 0x74); }             // camera distance value
        inline float& Distance78(void* state) { return At<float>(state, 0x78); }             // camera distance value
        inline float& FreeLookD4(void* state) { return At<float>(state, 0xD4); }             // free-look angle, radians
        inline float& FreeLookD8(void* state) { return At<float>(state, 0xD8); }             // free-look angle, radians
    }

    // Game camera ids (the current state's id).
    namespace CameraId
    {
        constexpr std::int32_t FirstPerson = 0;
        constexpr std::int32_t DeathCinematic = 2;
        constexpr std::int32_t Furniture = 5;
        constexpr std::int32_t Transition = 6;
        constexpr std::int32_t ThirdPerson = 9;
        constexpr std::int32_t Horse = 10;
        constexpr std::int32_t Ragdoll = 11;
        constexpr std::int32_t Dragon = 12;
        // Ids the controller tests that no camera state claims.
        constexpr std::int32_t Id1 = 1;
        constexpr std::int32_t Id3 = 3;
        constexpr std::int32_t Id7 = 7;
        constexpr std::int32_t Id8 = 8;
    }

    // What ClassifyObjectFn answers for the two bow classes.
    namespace WeaponClass
    {
        constexpr std::int32_t Bow = 7;
        constexpr std::int32_t Crossbow = 12;
    }

    // ---- the player object (behind PlayerVar) --------------------------------
    namespace Player
    {
        inline float& LookAngle(void* player) { return At<float>(player, 0x48); }               // radians
        inline void*& Mount(void* player) { return At<void*>(player, 0x78); }                   // mount object or null
        inline void* Lock(void* player) { return static_cast<std::uint8_t*>(player) + 0x80; }   // lock around mount reads
        inline std::uint32_t& ActorState1(void* player) { return At<std::uint32_t>(player, 0xC0); }
        inline std::uint32_t& ActorState2(void* player) { return At<std::uint32_t>(player, 0xC4); }
        inline void*& Object148(void* player) { return At<void*>(player, 0x148); }
        inline void** SlotArray(void* player) { return &At<void*>(player, 0x1A0); }            // four pointers, 0x1A0..0x1B8
        constexpr int kSlotCount = 4;
        inline void*& Race(void* player) { return At<void*>(player, 0x1F0); }
        inline std::uint32_t& ActorFlags(void* player) { return At<std::uint32_t>(player, 0x1FC); }
        inline std::uint8_t& ByteBDB(void* player) { return At<std::uint8_t>(player, 0xBDB); }

        // Virtual slot 111: the scene root, third person (false) or first person (true).
        constexpr unsigned kGetRootSlot = 111;
        using GetRootFn = void*(GAME_CALL*)(void* player, bool firstPerson);
        // Virtual slot 153, asked with true: whether the player is dead.
        constexpr unsigned kIsDeadSlot = 153;
        using IsDeadFn = bool(GAME_CALL*)(void* player, bool);

        inline void* ThirdPersonRoot(void* player)
        {
            return reinterpret_cast<GetRootFn>(VirtualSlot(player, kGetRootSlot))(player, false);
        }
        inline void* FirstPersonRoot(void* player)
        {
            return reinterpret_cast<GetRootFn>(VirtualSlot(player, kGetRootSlot))(player, true);
        }
        inline bool IsDead(void* player)
        {
            return reinterpret_cast<IsDeadFn>(VirtualSlot(player, kIsDeadSlot))(player, true);
        }

        // Actor-state word 1.
        constexpr std::uint32_t kWalk = 1u << 6;
        constexpr std::uint32_t kRun = 1u << 7;
        constexpr std::uint32_t kSprint = 1u << 8;
        constexpr std::uint32_t kSneak = 1u << 9;
        constexpr std::uint32_t kSitSleepMask = 0x3C000;    // bits 14-17
        constexpr unsigned kSitSleepShift = 14;
        constexpr unsigned kAttackShift = 28;               // bits 28-31
        constexpr std::uint32_t kAttackMask = 0xF0000000;
        // Raw bits of the sit-sleep field: bits 14-15, bit 15, bit 16.
        constexpr std::uint32_t kBits14To15 = 0xC000;
        constexpr std::uint32_t kBit15 = 0x8000;
        constexpr std::uint32_t kBit16 = 0x10000;
        // Byte +0xBDB, bit 0: set around the effect routines.
        constexpr std::uint8_t kByteBDBBit0 = 0x1;
        // Actor-state word 2: the weapon is out when (word & 0xE0) >= 0x60.
        constexpr std::uint32_t kWeaponMask = 0xE0;
        constexpr std::uint32_t kWeaponOut = 0x60;
        // Actor flags.
        constexpr std::uint32_t kFlagBit1 = 0x2;
        constexpr std::uint32_t kFlagBit14 = 0x4000;
    }

    // Mount object (behind Player::Mount): bit 1 of the byte at +0x15.
    namespace Mount
    {
        inline std::uint8_t& Byte15(void* mount) { return At<std::uint8_t>(mount, 0x15); }
        constexpr std::uint8_t kRidingBit = 0x2;
    }

    // Object behind Player::Object148: the byte at +0x1C0.
    namespace Object148
    {
        inline std::uint8_t& Byte1C0(void* object) { return At<std::uint8_t>(object, 0x1C0); }
    }

    // Race object (behind Player::Race): its text pointer at +0x2E0, null for an empty text.
    namespace Race
    {
        inline const char*& Text(void* race) { return At<const char*>(race, 0x2E0); }
    }

    // ---- the controls object (behind ControlsObjectVar) ----------------------
    namespace Controls
    {
        inline std::uint32_t& Flags(void* controls) { return At<std::uint32_t>(controls, 0x118); }
        constexpr std::uint32_t kBit0 = 0x1;
        constexpr std::uint32_t kBit1 = 0x2;
        constexpr std::uint32_t kBit5 = 0x20;
        constexpr std::uint32_t kBits678 = 0x1C0;
        constexpr std::uint32_t kResetMask = 0x63;
    }

    // ---- the status object (behind StatusObjectVar) --------------------------
    namespace Status
    {
        inline std::uint8_t& Byte4C(void* status) { return At<std::uint8_t>(status, 0x4C); }
        inline std::uint8_t& Byte4D(void* status) { return At<std::uint8_t>(status, 0x4D); }
        // Both bytes as one 16-bit word (cleared by "Reset State").
        inline void ClearWord4C(void* status) { std::memset(static_cast<std::uint8_t*>(status) + 0x4C, 0, 2); }
    }

    // ---- scene nodes -----------------------------------------------------------
    namespace Node
    {
        inline const char*& Name(void* node) { return At<const char*>(node, 0x10); }          // may be null
        inline float* LocalRotation(void* node) { return &At<float>(node, 0x48); }           // 3x3 row-major
        inline float* LocalTranslation(void* node) { return &At<float>(node, 0x6C); }        // x, y, z
        inline float& LocalScale(void* node) { return At<float>(node, 0x78); }
        inline float* WorldRotation(void* node) { return &At<float>(node, 0x7C); }           // 3x3 row-major
        inline float* WorldTranslation(void* node) { return &At<float>(node, 0xA0); }        // x, y, z
        inline float& WorldScale(void* node) { return At<float>(node, 0xAC); }
        inline std::uint32_t& Flags(void* node) { return At<std::uint32_t>(node, 0xF4); }    // bit 0: not drawn
        constexpr std::uint32_t kNotDrawn = 0x1;
        inline std::uint32_t& Word100(void* node) { return At<std::uint32_t>(node, 0x100); }
        inline void**& Children(void* node) { return At<void**>(node, 0x118); }              // entries may be null
        inline std::uint16_t& ChildCount(void* node) { return At<std::uint16_t>(node, 0x122); }
        // The camera root tells that it has its camera node by the u16 at +0x124.
        inline std::uint16_t& CameraChildPresent(void* node) { return At<std::uint16_t>(node, 0x124); }

        // The camera node (first child of the camera root): its near clipping distance.
        inline float& NearDistance(void* cameraNode) { return At<float>(cameraNode, 0x160); }

        // Virtual slot 2: the node's type identity.
        constexpr unsigned kTypeSlot = 2;
        using TypeFn = void*(GAME_CALL*)(void* node);
        inline void* Type(void* node) { return reinterpret_cast<TypeFn>(VirtualSlot(node, kTypeSlot))(node); }
    }

    // ---- effect objects --------------------------------------------------------
    namespace Effect
    {
        // Virtual slot 59 (table offset 0x1D8), the call the fourth effect site makes.
        constexpr unsigned kAttachSlot = 59;
        using AttachFn = std::uint64_t(GAME_CALL*)(void* effect);
    }

    // Virtual call of slot 3 that the camera update site makes (the replaced call).
    constexpr unsigned kCameraStateUpdateSlot = 3;
    // Virtual slot 113 (table offset 0x388), the arm query of VirtualCall388Site1.
    constexpr unsigned kArmQuerySlot = 113;
}
