// The stand-in game's world (Play.h): the model host's player, camera and
// skeletons, with the game's globals where the planted code refers to them
// and the links the planted code goes on through into C++. It plays one
// frame at a time in the game's order (main update, camera update, node
// update, present) and tells what the frame left behind as a trace row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "GameCode.h"
#include "GameWindow.h"
#include "ModelHost.h"
#include "PlayTrace.h"
#include "Scenario.h"
#include "Situations.h"
#include "game/EntryPoints.h"
#include "game/GameLayout.h"
#include "platform/Platform.h"

namespace StandIn
{
    // Stops the stand-in with this line on standard error (exit code 3).
    [[noreturn]] void Die(const std::string& what);

    // The operations the routines call on their objects.
    inline constexpr std::size_t kObjectSlots = 160;

    void GAME_CALL UnexpectedVirtual(void* self);

    // A game object with its own table of operations.
    struct GameObject
    {
        void** table = nullptr;
        alignas(16) std::uint8_t data[0x400] = {};
    };
    struct ObjectTable
    {
        void* slots[kObjectSlots];
        ObjectTable()
        {
            for (void*& s : slots)
                s = reinterpret_cast<void*>(&UnexpectedVirtual);
        }
    };

    using Routine4 = std::uint64_t(GAME_CALL*)(void*, void*, void*, void*);
    using GamepadFn = std::uint32_t(GAME_CALL*)(float stick, float* threshold);
    using FlagFn = float(GAME_CALL*)(void*);
    using GatedFn = std::uint64_t(GAME_CALL*)(void*, void*, void*);

    class World
    {
    public:
        using Host = LorvaneModel::Host;

        World();
        ~World();
        World(const World&) = delete;
        World& operator=(const World&) = delete;

        Host& host() { return *m_Host; }
        const Host& host() const { return *m_Host; }
        const LinkBlock& Links() const { return *m_Links; }
        std::uint64_t FlagCalls(int which) const { return m_FlagCalls[which]; }
        std::uint64_t GatedCalls() const { return m_GatedCalls; }
        std::uint64_t Presents() const { return m_Presents; }

        // The first frame of a segment: the situation's start, the player
        // looking `lookDegrees` down.
        void Begin(const Segment& segment, const std::function<void(unsigned)>& send, double lookDegrees = 0);

        bool DrawnAfterMessage3() const { return m_DrawnAfterMessage3; }

        Row Frame(int index, int segment, GameWindow& window, const std::string& screenshot);

        // The main update's own work, inside the routine MainUpdateCallSite calls.
        void MainUpdateWork();

    private:
        template <class T>
        T* Variable(const GameEntryPoint& entry)
        {
            return reinterpret_cast<T*>(Resolve(entry));
        }

        std::uintptr_t Resolve(const GameEntryPoint& entry)
        {
            const auto probe = EntryPoints::TryResolve(entry, m_Image);
            if (probe.resolution.status != Scanner::Status::Found)
                Die(std::string("the game image lacks ") + entry.Name());
            return probe.resolution.address;
        }

        // The global a load-and-jump sequence (48 8B 0D <rel32>) loads into rcx.
        void** ThunkGlobal(const GameEntryPoint& entry)
        {
            const std::uintptr_t thunk = Resolve(entry);
            std::int32_t rel = 0;
            std::memcpy(&rel, reinterpret_cast<const void*>(thunk + 3), 4);
            return reinterpret_cast<void**>(thunk + 7 + static_cast<std::intptr_t>(rel));
        }

        std::uint64_t Call(Routine r, void* a = nullptr, void* b = nullptr, void* c = nullptr, void* d = nullptr)
        {
            return reinterpret_cast<Routine4>(m_Routines[r])(a, b, c, d);
        }

        // The third-person head node, by either of its names.
        void* Head() const;

        Platform::ImageSpan m_Image{};
        std::uintptr_t m_Base = 0;
        LinkBlock* m_Links = nullptr;
        FarData* m_Far = nullptr;
        std::uintptr_t m_Routines[kRoutineCount] = {};
        std::unique_ptr<Host> m_Host;
        ObjectTable m_OwnerTable, m_ArmTable;
        GameObject m_NodeOwner, m_ArmObject;
        Game::UpdateNodeFnType m_UpdateNode = nullptr;
        GatedFn m_Gated = nullptr;
        FlagFn m_Flag1 = nullptr, m_Flag2 = nullptr;

        const LorvaneModel::Situation* m_Script = nullptr;
        std::size_t m_Step = 0;
        int m_SegmentFrame = 0;
        int m_SituationIndex = 0;
        bool m_AttachEffect = false;
        bool m_InDialogue = false;
        float m_FOVBeforeDialogue = 0;
        bool m_DrawnAfterMessage3 = true;
        static constexpr int kNoCameraYet = -2;
        int m_LastCameraId = kNoCameraYet;
        bool m_MenuWasOpen = false;
        Row* m_Row = nullptr;
        std::uint64_t m_FlagCalls[2] = {};
        std::uint64_t m_GatedCalls = 0;
        std::uint64_t m_Presents = 0;
    };
}
