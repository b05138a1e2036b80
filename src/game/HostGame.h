// The host game's state as typed reads and predicates, with the few writes and
// calls the camera makes on game objects. Each reads the game at the moment it
// is asked, through the entry points (the current value of a game global is
// read at every use) and the accessors of game/GameLayout.h. Nothing here reads
// a setting: the reads that need one are the camera's (camera/Host.h).
//
// A missing object is never dereferenced: a missing player reads as a zero
// actor-state word, weapon sheathed, not riding, not dead; a missing camera or
// camera state as "no camera id"; a missing controls or status object as all
// bits clear.
#pragma once

#include "game/EntryPoints.h"
#include "game/GameLayout.h"

#include <cstdint>

namespace HostGame
{
    // The current value of a float global; 0 while the entry is unresolved.
    float GameFloat(const GameEntryPoint& entry);

    // Returned by CurrentCameraId() when there is no camera or no current state.
    constexpr std::int32_t kNoCameraId = -1;

    // ---- objects ----------------------------------------------------------
    inline void* Player();                       // PlayerVar's value, or null
    inline void* Camera();                       // CameraVar's value, or null
    inline void* CurrentState();                 // the camera's current state, or null
    void* ThirdPersonState();                    // the camera's third-person state, or null
    inline void* Controls();                     // ControlsObjectVar's value, or null
    inline void* Status();                       // StatusObjectVar's value, or null
    inline void* ThirdPersonRoot(void* player);  // null when the player is null or has none
    inline void* FirstPersonRoot(void* player);
    // The camera node: the first child of the camera root, present when the
    // root's u16 at +0x124 is non-zero and that entry is not null.
    void* CameraRoot();
    void* CameraNode(void* cameraRoot);

    // ---- the camera ---------------------------------------------------------
    inline std::int32_t CurrentCameraId();
    inline bool IsFirstPerson();  // the camera exists and its current state's id is 0
    // Byte +0x28 of the current camera state is 0 (false without a state).
    bool CurrentStateByte28Zero();

    // ---- the player ---------------------------------------------------------
    inline std::uint32_t ActorState1(void* player);  // 0 without a player
    inline bool WeaponOut(void* player);             // (word 2 & 0xE0) >= 0x60
    bool WeaponBitsZero(void* player);               // word 2 bits 5-7 all clear
    inline std::uint32_t SitSleep(void* player);     // (word 1 & 0x3C000) >> 14
    inline std::uint32_t AttackState(void* player);  // word 1 bits 28-31
    bool ActorFlag14(void* player);                  // false without a player
    bool IsRiding(void* player);                     // mount read under the player's lock
    bool IsDead(void* player);                       // virtual slot 153 asked with true
    // The race text, "" when the race or its text pointer is null.
    const char* RaceText(void* player);
    // Byte +0x1C0 of the object behind the player's +0x148; a missing object
    // reads as 0.
    std::uint8_t Byte1C0(void* player);

    // Sit-sleep helpers on a word-1 value.
    inline bool SitSleepIn1To3(std::uint32_t s) { return s >= 1 && s <= 3; }
    inline bool SitSleepIn6To8(std::uint32_t s) { return s >= 6 && s <= 8; }

    // ---- controls and status ----------------------------------------------------
    inline std::uint32_t ControlFlags();      // 0 without the object
    inline bool ControlBit0();
    inline bool ControlBit1();
    void SetControlBits(std::uint32_t bits);  // skipped without the object
    void ClearControlBits(std::uint32_t bits);
    bool StatusFlag4C();
    bool StatusFlag4D();

    // ---- game functions -----------------------------------------------------------
    bool GameBool();        // GameBoolFn()
    bool GameBoolVarSet();  // the byte GameBoolVar is non-zero
    // MakeNameFn builds the name handle, IsMenuOpenFn answers for the object
    // behind MenuManagerVar; false when that object does not exist.
    bool IsMenuOpen(const char* name);
    // UpdateNodeFn(node, {NodeUpdateTimeVar, 1}); nothing for a null node.
    void UpdateNode(void* node);

    // ---- the small reads, inline: the camera asks them many times a frame ------

    namespace Detail
    {
        // The current value of a pointer global; null while the entry is unresolved.
        inline void* GlobalPointer(const GameEntryPoint& entry)
        {
            void** slot = entry.as<void*>();
            return slot ? *slot : nullptr;
        }
    }

    inline void* Player() { return Detail::GlobalPointer(EntryPoints::PlayerVar); }

    inline void* Camera() { return Detail::GlobalPointer(EntryPoints::CameraVar); }

    inline void* Controls() { return Detail::GlobalPointer(EntryPoints::ControlsObjectVar); }

    inline void* Status() { return Detail::GlobalPointer(EntryPoints::StatusObjectVar); }

    inline void* CurrentState()
    {
        void* camera = Camera();
        return camera ? Game::Camera::CurrentState(camera) : nullptr;
    }

    inline void* ThirdPersonRoot(void* player) { return player ? Game::Player::ThirdPersonRoot(player) : nullptr; }

    inline void* FirstPersonRoot(void* player) { return player ? Game::Player::FirstPersonRoot(player) : nullptr; }

    inline std::int32_t CurrentCameraId()
    {
        void* state = CurrentState();
        return state ? static_cast<std::int32_t>(Game::CameraState::Id(state)) : kNoCameraId;
    }

    inline bool IsFirstPerson() { return CurrentCameraId() == Game::CameraId::FirstPerson; }

    inline std::uint32_t ActorState1(void* player) { return player ? Game::Player::ActorState1(player) : 0; }

    inline bool WeaponOut(void* player)
    {
        return player && (Game::Player::ActorState2(player) & Game::Player::kWeaponMask) >= Game::Player::kWeaponOut;
    }

    inline std::uint32_t SitSleep(void* player)
    {
        return (ActorState1(player) & Game::Player::kSitSleepMask) >> Game::Player::kSitSleepShift;
    }

    inline std::uint32_t AttackState(void* player) { return ActorState1(player) >> Game::Player::kAttackShift; }

    inline std::uint32_t ControlFlags()
    {
        void* controls = Controls();
        return controls ? Game::Controls::Flags(controls) : 0;
    }

    inline bool ControlBit0() { return (ControlFlags() & Game::Controls::kBit0) != 0; }

    inline bool ControlBit1() { return (ControlFlags() & Game::Controls::kBit1) != 0; }
}
