/*
 * Answers questions about the running game by following its pointers afresh on every call: a
 * global is read through an entry point, then fields or sub-objects through the layout accessors.
 * Nothing is kept between calls, so two calls in a row may see different objects. Object pointers
 * are tested before their fields are read, and a null ends in a fixed answer such as null, 0,
 * false or empty text. A few functions also act on the game: they change control bits, take the
 * player's lock or call game functions.
 */
#include "game/HostGame.h"

#include "game/EntryPoints.h"
#include "game/GameLayout.h"

namespace HostGame
{
    float GameFloat(const GameEntryPoint& entry)
    {
        const float* value = entry.as<float>();
        return value ? *value : 0.0f;
    }

    void* ThirdPersonState()
    {
        // The global is read once into a local, so the pointer that was tested is also the one
        // used, even if the game replaces it in between.
        void* camera = Camera();
        return camera ? Game::Camera::ThirdPersonState(camera) : nullptr;
    }

    void* CameraRoot()
    {
        void* camera = Camera();
        return camera ? Game::Camera::Root(camera) : nullptr;
    }

    void* CameraNode(void* cameraRoot)
    {
        if (!cameraRoot || Game::Node::CameraChildPresent(cameraRoot) == 0)
            return nullptr;
        void** children = Game::Node::Children(cameraRoot);
        return children ? children[0] : nullptr;
    }

    bool CurrentStateByte28Zero()
    {
        void* state = CurrentState();
        return state && Game::CameraState::Byte28(state) == 0;
    }

    bool WeaponBitsZero(void* player)
    {
        // Not the opposite of WeaponOut: with masked bits 0x20 or 0x40 both answer false.
        return !player || (Game::Player::ActorState2(player) & Game::Player::kWeaponMask) == 0;
    }

    bool ActorFlag14(void* player)
    {
        return player && (Game::Player::ActorFlags(player) & Game::Player::kFlagBit14) != 0;
    }

    bool IsRiding(void* player)
    {
        if (!player || (Game::Player::ActorFlags(player) & Game::Player::kFlagBit1) != 0)
            return false;
        auto acquire = EntryPoints::AcquireLockFn.function<Game::LockFnType>();
        auto release = EntryPoints::ReleaseLockFn.function<Game::LockFnType>();
        // Both functions are checked before locking, because a lock taken without a way to release
        // it would stay held.
        if (!acquire || !release)
            return false;
        void* lock = Game::Player::Lock(player);
        acquire(lock);
        void* mount = Game::Player::Mount(player);
        // The mount's byte is read while the lock is held; only the resulting bool outlives the
        // release.
        const bool riding = mount && (Game::Mount::Byte15(mount) & Game::Mount::kRidingBit) != 0;
        release(lock);
        return riding;
    }

    bool IsDead(void* player) { return player && Game::Player::IsDead(player); }

    const char* RaceText(void* player)
    {
        if (!player)
            return "";
        void* race = Game::Player::Race(player);
        const char* text = race ? Game::Race::Text(race) : nullptr;
        return text ? text : "";
    }

    std::uint8_t Byte1C0(void* player)
    {
        void* object = player ? Game::Player::Object148(player) : nullptr;
        return object ? Game::Object148::Byte1C0(object) : 0;
    }

    void SetControlBits(std::uint32_t bits)
    {
        // Changes the game's own flags in place and leaves other bits alone: 0x5 with bits 0x2
        // becomes 0x7, and ClearControlBits turns that back into 0x5.
        if (void* controls = Controls())
            Game::Controls::Flags(controls) |= bits;
    }

    void ClearControlBits(std::uint32_t bits)
    {
        if (void* controls = Controls())
            Game::Controls::Flags(controls) &= ~bits;
    }

    bool StatusFlag4C()
    {
        void* status = Status();
        return status && Game::Status::Byte4C(status) != 0;
    }

    bool StatusFlag4D()
    {
        void* status = Status();
        return status && Game::Status::Byte4D(status) != 0;
    }

    bool GameBool()
    {
        auto fn = EntryPoints::GameBoolFn.function<Game::GameBoolFnType>();
        return fn && fn();
    }

    bool GameBoolVarSet()
    {
        const std::uint8_t* byte = EntryPoints::GameBoolVar.as<std::uint8_t>();
        return byte && *byte != 0;
    }

    bool IsMenuOpen(const char* name)
    {
        void* manager = Detail::GlobalPointer(EntryPoints::MenuManagerVar);
        if (!manager)
            return false;
        auto makeName = EntryPoints::MakeNameFn.function<Game::MakeNameFnType>();
        auto isOpen = EntryPoints::IsMenuOpenFn.function<Game::IsMenuOpenFnType>();
        if (!makeName || !isOpen)
            return false;
        Game::NameHandle handle;
        makeName(&handle, name);
        return isOpen(manager, &handle);
    }

    void UpdateNode(void* node)
    {
        auto update = EntryPoints::UpdateNodeFn.function<Game::UpdateNodeFnType>();
        if (!node || !update)
            return;
        // An unresolved time global does not stop the update; the record then carries 0.
        const float* time = EntryPoints::NodeUpdateTimeVar.as<float>();
        Game::NodeUpdateRecord record{time ? *time : 0.0f, 1};
        update(node, &record);
    }
}
