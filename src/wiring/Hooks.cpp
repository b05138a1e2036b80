/*
 * Runs the plug-in's code at the points where patched game code lands, and keeps the game's own
 * behaviour around it. A thunk gets the game's callee from a saved entry, a resolved entry point
 * or the object's virtual table, and checks it or the object for null first. Hooks that need the
 * camera controller fetch it anew on each call, because it is null until it is published. The
 * effect thunks share one path: a predicate looks at the target, then the routine runs with or
 * without a temporary bit in the player's state.
 */
#include "wiring/Hooks.h"

#include "camera/Controller.h"
#include "game/EntryPoints.h"
#include "game/HostGame.h"

namespace H = HostGame;

namespace Hooks
{
    namespace
    {
        // Bit 0 of the player's byte +0xBDB set while the routine runs, the
        // byte's previous value put back afterwards.
        template <class Call>
        std::uint64_t WithPlayerFlag(void* player, Call call)
        {
            // Needs a non-null player. The reference stays on the same byte for both writes: 0x04
            // reads 0x05 during the call and 0x04 again afterwards.
            std::uint8_t& flag = Game::Player::ByteBDB(player);
            const std::uint8_t saved = flag;
            flag = static_cast<std::uint8_t>(saved | Game::Player::kByteBDBBit0);
            const std::uint64_t result = call();
            // Restores the whole byte, not just bit 0, so a bit that was already set stays set and
            // changes the routine made to this byte are dropped.
            flag = saved;
            return result;
        }

        // Model reference effects: on the player in first person with a
        // weapon state and the body's arms shown.
        bool ModelEffectFlag(void* target)
        {
            // The player must be non-null before the comparison, or a null target would match a
            // missing player. The view and weapon queries then run only when the target is the
            // player.
            LorvaneSE* controller = LorvaneSE::Instance();
            void* player = H::Player();
            return controller && player && target == player && H::IsFirstPerson() && !H::WeaponBitsZero(player) &&
                   controller->UseThirdPersonArms();
        }

        // Shader reference effects: on the player in first person, with no
        // weapon state or with the body's arms shown.
        bool ShaderEffectFlag(void* target)
        {
            // Differs from the model rule when the weapon bits are zero: that case gives true here
            // without asking the controller, and false there.
            LorvaneSE* controller = LorvaneSE::Instance();
            void* player = H::Player();
            return controller && player && target == player && H::IsFirstPerson() &&
                   (H::WeaponBitsZero(player) || controller->UseThirdPersonArms());
        }

        // An effect routine, with the player's flag bit set around it when `flag`.
        template <class Call>
        std::uint64_t RunEffect(bool flag, Call call)
        {
            // A true flag implies a player, since both predicates return false without one; the
            // untouched path needs no player at all.
            return flag ? WithPlayerFlag(H::Player(), call) : call();
        }

        // Only the effect reaches the routine; the target has already served its purpose in
        // choosing the flag. An unresolved entry gives 0.
        std::uint64_t CallEffect(const GameEntryPoint& entry, void* effect, bool flag)
        {
            auto routine = entry.function<Game::EffectFnType>();
            if (!routine)
                return 0;
            return RunEffect(flag, [&] { return routine(effect); });
        }

        // The game's own arm query: the object's virtual slot 113.
        bool GameArmQuery(void* object)
        {
            // A null object answers false before its table is read.
            return object && reinterpret_cast<Game::ArmQueryFnType>(Game::VirtualSlot(object, Game::kArmQuerySlot))(object);
        }
    }

    void GAME_CALL MainUpdateHook::thunk(void* a, void* b, void* c, void* d)
    {
        // The game's update comes first, so Refresh works on the state that update leaves behind.
        if (original)
            original(a, b, c, d);
        if (LorvaneSE* controller = LorvaneSE::Instance())
            controller->Refresh();
    }

    void GAME_CALL UpdateCameraHook::thunk(void* state, void* stack, void* r8, void* r9)
    {
        // The slot is read from the state passed in, so each camera state runs its own update
        // before the controller adjusts the camera.
        if (state)
            reinterpret_cast<Game::StateUpdateFnType>(Game::VirtualSlot(state, Game::kCameraStateUpdateSlot))(state, stack,
                                                                                                         r8, r9);
        if (LorvaneSE* controller = LorvaneSE::Instance())
            controller->UpdateCamera();
    }

    void GAME_CALL NodeUpdateHook::thunk(void* node, Game::NodeUpdateRecord* record)
    {
        // The game's node pass must finish before the body pass, which would otherwise work on
        // nodes not yet updated by this call.
        if (auto update = EntryPoints::UpdateNodeFn.function<Game::UpdateNodeFnType>())
            update(node, record);
        if (LorvaneSE* controller = LorvaneSE::Instance())
            controller->UpdateBodyNodes();
    }

    std::uint64_t GAME_CALL VirtualCall468Hook::thunk(void* a, void* b, void* c, void* d)
    {
        auto target = EntryPoints::VirtualCall468TargetFn.function<Game::VirtualCall468FnType>();
        return target ? target(a, b, c, d) : 0;
    }

    void GAME_CALL BothRootsHook::thunk(void* object, void* a, std::uint8_t b, std::uint8_t c)
    {
        // Both the fallback and the two root calls go through the saved entry, so nothing can run
        // without it.
        if (!original)
            return;
        void* player = H::Player();
        if (!player)
        {
            // Without the player there are no roots to give: the game's own call.
            original(object, a, b, c);
            return;
        }
        // The object passed in is ignored once there is a player. Each root is tested separately,
        // so with only one present the routine runs once, and with neither it does not run.
        if (void* first = H::FirstPersonRoot(player))
            original(first, a, b, c);
        if (void* third = H::ThirdPersonRoot(player))
            original(third, a, b, c);
    }

    bool GAME_CALL VirtualCall388Hook1::thunk(void* object)
    {
        // Called even when the controller's answer replaces the result, so whatever else the query
        // does still happens.
        const bool game = GameArmQuery(object);
        LorvaneSE* controller = LorvaneSE::Instance();
        return controller ? controller->ArmQueryAnswer() : game;
    }

    float GAME_CALL ControllerBufferHook::thunk()
    {
        LorvaneSE* controller = LorvaneSE::Instance();
        return controller ? controller->ControllerBuffer() : 0.0f;
    }

    std::uint64_t GAME_CALL GatedHook::thunk(void* a, void* b, void* c)
    {
        LorvaneSE* controller = LorvaneSE::Instance();
        // Returning here leaves the saved entry uncalled; without a controller the routine is
        // never skipped.
        if (controller && controller->SkipGatedRoutine())
            return 0;
        return original ? original(a, b, c) : 0;
    }

    bool GAME_CALL VirtualCall388Hook2::thunk(void* object)
    {
        // Unlike VirtualCall388Hook1, the game's query runs only when there is no controller to
        // answer.
        if (LorvaneSE* controller = LorvaneSE::Instance())
            return controller->UseThirdPersonArms();
        // Not published yet: the game's own query.
        return GameArmQuery(object);
    }

    std::uint64_t GAME_CALL ModelReferenceEffect1Hook::thunk(void* effect, void* target)
    {
        return CallEffect(EntryPoints::ModelReferenceEffect1Fn, effect, ModelEffectFlag(target));
    }

    std::uint64_t GAME_CALL ModelReferenceEffect2Hook::thunk(void* effect, void* target)
    {
        return CallEffect(EntryPoints::ModelReferenceEffect2Fn, effect, ModelEffectFlag(target));
    }

    std::uint64_t GAME_CALL ShaderReferenceEffect1Hook::thunk(void* effect, void* target)
    {
        return CallEffect(EntryPoints::ShaderReferenceEffect1Fn, effect, ShaderEffectFlag(target));
    }

    std::uint64_t GAME_CALL ShaderReferenceEffect2Hook::thunk(void* effect, void* target)
    {
        // The routine comes from the effect's own table rather than an entry point, so a null
        // effect has to be caught before the slot is read.
        if (!effect)
            return 0;
        auto attach = reinterpret_cast<Game::Effect::AttachFn>(Game::VirtualSlot(effect, Game::Effect::kAttachSlot));
        return RunEffect(ShaderEffectFlag(target), [&] { return attach(effect); });
    }

    float GAME_CALL FlagHook1::thunk(void* object)
    {
        // The result is held across the flag write, and the routine itself still sees the previous
        // m_CameraAtHead.
        const float result = original ? original(object) : 0.0f;
        if (LorvaneSE* controller = LorvaneSE::Instance())
            controller->m_CameraAtHead = false;
        return result;
    }

    float GAME_CALL FlagHook2::thunk(void* object)
    {
        const float result = original ? original(object) : 0.0f;
        if (LorvaneSE* controller = LorvaneSE::Instance())
            controller->m_CameraAtHead = true;
        return result;
    }
}
