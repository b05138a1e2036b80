// The game state the camera reads, as predicates. Each reads the game at the
// moment it is asked, through the entry points (the current value of a game
// global is read at every use) and the accessors of game/GameLayout.h.
//
// A missing object is never dereferenced: a missing player reads as a zero
// actor-state word, weapon sheathed, not riding, not dead; a missing camera or
// camera state as "no camera id"; a missing controls or status object as all
// bits clear.
#pragma once

#include <cstdint>

class ConfigSystem;
class GameEntryPoint;


namespace Lorvane::Host
{
    // The current value of a float global; 0 while the entry is unresolved.
    float GameFloat(const GameEntryPoint& entry);

    // Returned by CurrentCameraId() when there is no camera or no current state.
    constexpr std::int32_t kNoCameraId = -1;

    // ---- objects ----------------------------------------------------------
    void* Player();                  // PlayerVar's value, or null
    void* Camera();                  // CameraVar's value, or null
    void* CurrentState();            // the camera's current state, or null
    void* ThirdPersonState();        // the camera's third-person state, or null
    void* Controls();                // ControlsObjectVar's value, or null
    void* Status();                  // StatusObjectVar's value, or null
    void* ThirdPersonRoot(void* player);  // null when the player is null or has none
    void* FirstPersonRoot(void* player);
    // The camera node: the first child of the camera root, present when the
    // root's u16 at +0x124 is non-zero and that entry is not null.
    void* CameraRoot();
    void* CameraNode(void* cameraRoot);

    // ---- the camera ---------------------------------------------------------
    std::int32_t CurrentCameraId();
    bool IsFirstPerson();            // the camera exists and its current state's id is 0
    // Byte +0x28 of the current camera state is 0 (false without a state).
    bool CurrentStateByte28Zero();
    // fSwitchPOVDetectDistance + CameraDistanceBaseVar, and whether it reaches
    // the current state's float at +0x78 (false without a state).
    float SwitchDistance(const ConfigSystem& config);
    bool ZoomedIn(const ConfigSystem& config);

    // ---- the player ---------------------------------------------------------
    std::uint32_t ActorState1(void* player);   // 0 without a player
    bool WeaponOut(void* player);              // (word 2 & 0xE0) >= 0x60
    bool WeaponBitsZero(void* player);         // word 2 bits 5-7 all clear
    std::uint32_t SitSleep(void* player);      // (word 1 & 0x3C000) >> 14
    std::uint32_t AttackState(void* player);   // word 1 bits 28-31
    bool ActorFlag14(void* player);            // false without a player
    bool IsRiding(void* player);               // mount read under the player's lock
    bool IsDead(void* player);                 // virtual slot 153 asked with true
    // The race text, "" when the race or its text pointer is null.
    const char* RaceText(void* player);
    // Byte +0x1C0 of the object behind the player's +0x148; a missing object
    // reads as 0.
    std::uint8_t Byte1C0(void* player);

    // Sit-sleep helpers on a word-1 value.
    inline bool SitSleepIn1To3(std::uint32_t s) { return s >= 1 && s <= 3; }
    inline bool SitSleepIn6To8(std::uint32_t s) { return s >= 6 && s <= 8; }

    // ---- controls and status ----------------------------------------------------
    std::uint32_t ControlFlags();    // 0 without the object
    bool ControlBit0();
    bool ControlBit1();
    void SetControlBits(std::uint32_t bits);    // skipped without the object
    void ClearControlBits(std::uint32_t bits);
    bool StatusFlag4C();
    bool StatusFlag4D();

    // ---- game functions -----------------------------------------------------------
    bool GameBool();                 // GameBoolFn()
    bool GameBoolVarSet();           // the byte GameBoolVar is non-zero
    // MakeNameFn builds the name handle, IsMenuOpenFn answers for the object
    // behind MenuManagerVar; false when that object does not exist.
    bool IsMenuOpen(const char* name);
    // UpdateNodeFn(node, {NodeUpdateTimeVar, 1}); nothing for a null node.
    void UpdateNode(void* node);
}
