// The controller's frame logic: the eight states in evaluation order, Refresh,
// the camera update and its two flags, the resets, the editor requests and the
// hook decisions.
#include "camera/Controller.h"

#include "camera/CameraDeathCinematic.h"
#include "camera/CameraDragon.h"
#include "camera/CameraFirstPerson.h"
#include "camera/CameraFurniture.h"
#include "camera/CameraHorse.h"
#include "camera/CameraRagdoll.h"
#include "camera/CameraThirdPerson.h"
#include "camera/CameraTransition.h"
#include "camera/Host.h"
#include "config/ConfigSystem.h"
#include "game/EntryPoints.h"
#include "game/GameLayout.h"

namespace H = Lorvane::Host;
using Lorvane::CameraDragon;
using Lorvane::CameraFirstPerson;
using Lorvane::CameraFurniture;
using Lorvane::CameraHorse;
using Lorvane::CameraThirdPerson;
using Lorvane::CameraTransition;

LorvaneSE& LorvaneSE::Get()
{
    static LorvaneSE controller;
    return controller;
}

LorvaneSE::LorvaneSE() = default;

LorvaneSE::~LorvaneSE()
{
    LorvaneSE* self = this;
    s_pInstance.compare_exchange_strong(self, nullptr);
    for (auto& camera : m_Cameras)
    {
        camera->Shutdown();
        camera.reset();
    }
    m_pActiveCamera = nullptr;
}

void LorvaneSE::SetupCameras()
{
    if (!m_pConfig || !m_Cameras.empty())
        return;
    ConfigSystem& config = *m_pConfig;
    // Evaluation order: when several states report active in one frame the
    // later one wins, so first person comes last.
    m_Cameras.reserve(8);
    m_Cameras.push_back(std::make_unique<Lorvane::CameraDeathCinematic>(config));
    m_Cameras.push_back(std::make_unique<Lorvane::CameraFurniture>(config));
    m_Cameras.push_back(std::make_unique<Lorvane::CameraTransition>(config));
    m_Cameras.push_back(std::make_unique<Lorvane::CameraThirdPerson>(config));
    m_Cameras.push_back(std::make_unique<Lorvane::CameraHorse>(config));
    m_Cameras.push_back(std::make_unique<Lorvane::CameraRagdoll>(config));
    m_Cameras.push_back(std::make_unique<Lorvane::CameraDragon>(config));
    m_Cameras.push_back(std::make_unique<Lorvane::CameraFirstPerson>(config));
}

bool LorvaneSE::ActiveIs(std::int32_t id, std::int32_t state) const
{
    return m_pActiveCamera && m_pActiveCamera->GetID() == id && m_pActiveCamera->GetState() == state;
}

bool LorvaneSE::FirstPersonFrame() const
{
    return H::IsFirstPerson() || m_FirstPersonActive ||
           (m_CurrentCameraID == Game::CameraId::Id7 && m_PreviousCameraID == Game::CameraId::FirstPerson);
}

void LorvaneSE::Refresh()
{
    if (!m_pConfig)
        return;
    const std::int32_t id = H::CurrentCameraId();
    void* player = H::Player();
    if (id == Game::CameraId::FirstPerson)
        m_FirstPersonActive = true;
    else if (id == Game::CameraId::ThirdPerson)
        m_FirstPersonActive = H::CurrentStateByte28Zero() || H::ActorFlag14(player);

    if (void* root = H::ThirdPersonRoot(player))
    {
        if (H::IsFirstPerson() && !m_pConfig->bEnableBody)
            Game::Node::Flags(root) |= Game::Node::kNotDrawn;
        else
            Game::Node::Flags(root) &= ~Game::Node::kNotDrawn;
    }
}

void LorvaneSE::UpdateCamera()
{
    // Recorded only when the flag step ran: a frame that stopped before it
    // holds the flag as Refresh left it, not as the flag step decides it.
    if (UpdateCameraSteps())
        m_FirstPersonActiveLastFrame = m_FirstPersonActive;
}

bool LorvaneSE::UpdateCameraSteps()
{
    RunRequests();
    if (!m_pConfig)
        return false;
    // Settings read again from the file (the editor's reload, or the file
    // changed on disk) take effect here, on the main thread, before any use.
    if (m_pConfig->HasStagedSettings())
        m_pConfig->ApplyStagedSettings();

    // 1. The game camera id; without a camera or a current state there is
    //    nothing to update this frame.
    const std::int32_t id = H::CurrentCameraId();
    if (id == H::kNoCameraId)
        return false;
    if (id != m_CurrentCameraID)
    {
        m_PreviousCameraID = m_CurrentCameraID;
        m_CurrentCameraID = id;
    }
    // 2-3. Skipped frames.
    if (id == Game::CameraId::Id7 && m_PreviousCameraID == Game::CameraId::FirstPerson)
        return false;
    if (H::IsMenuOpen("MapMenu"))
        return false;

    // 4. Every state gets both calls; the last one whose Apply holds is active.
    for (auto& camera : m_Cameras)
    {
        if (camera->OnUpdate(m_CurrentCameraID, m_PreviousCameraID))
            m_LastEventID = camera->GetEventID();
        if (camera->Apply())
            m_pActiveCamera = camera.get();
    }
    // 5.
    Systems::ICamera* active = m_pActiveCamera;
    if (!active)
        return false;

    // 6-7.
    ScaleFirstPersonArms();
    UpdateView();

    // 8. The two flags.
    const std::int32_t activeId = active->GetID();
    const std::int32_t sub = active->GetState();
    if (id == Game::CameraId::FirstPerson)
    {
        m_CameraAtHead = false;
        if (sub >= CameraFirstPerson::ScriptedSeatEnter)
        {
            m_CameraAtHead = true;
            m_FirstPersonActive = true;
        }
        PlaceCamera();
        return true;
    }

    if (activeId > 0)
    {
        m_CameraAtHead = true;
        if (activeId == Game::CameraId::ThirdPerson && sub == CameraThirdPerson::WeaponSheathed &&
            m_LastSubState != Systems::ICamera::Idle)
        {
            m_LastSubState = Systems::ICamera::Idle;
            m_FirstPersonActive = false;
        }
        if (activeId == Game::CameraId::DeathCinematic && m_PreviousCameraID == Game::CameraId::FirstPerson)
        {
            void* player = H::Player();
            const std::uint32_t attack = H::AttackState(player);
            if (player && attack >= 8 && attack <= 13)
                m_FirstPersonActive = false;
        }
        if ((activeId == Game::CameraId::Transition && sub == CameraTransition::Plain) ||
            (id == Game::CameraId::Id8 && m_LastEventID == 17))
        {
            m_CameraAtHead = false;
            m_FirstPersonActive = false;
        }
        if (activeId == Game::CameraId::ThirdPerson && sub < CameraThirdPerson::CraftingEnter)
            m_CameraAtHead = false;
        if (activeId == Game::CameraId::Furniture && sub == CameraFurniture::Seated)
            m_CameraAtHead = false;

        // Zoom step: zoomed in far enough, the camera is pulled to the head.
        const bool zoomState =
            (activeId == Game::CameraId::ThirdPerson && sub >= CameraThirdPerson::ScriptedEnter) ||
            (activeId == Game::CameraId::Horse && sub >= CameraHorse::Mounted &&
             sub <= CameraHorse::RidingWithWeapon) ||
            (activeId == Game::CameraId::Dragon && sub >= CameraDragon::Mounted && sub <= CameraDragon::Flying);
        if (zoomState)
        {
            if (void* state = H::CurrentState())
            {
                const float d = H::SwitchDistance(*m_pConfig);
                m_LastSubState = sub;
                if (d >= Game::CameraState::Distance74(state))
                {
                    Game::CameraState::Distance78(state) = d;
                    Game::CameraState::Distance74(state) = -0.2f;
                    m_CameraAtHead = true;
                    m_FirstPersonActive = true;
                }
                else
                {
                    m_CameraAtHead = false;
                    m_FirstPersonActive = false;
                }
            }
        }

        if (!m_FirstPersonActive)
            m_CameraAtHead = false;
        const bool* eventFlag = active->GetData()->m_pEventFlag;
        if (!eventFlag || !*eventFlag)
        {
            m_CameraAtHead = false;
            m_FirstPersonActive = false;
        }
    }

    if (id == Game::CameraId::Id1 || id == Game::CameraId::Id3)
    {
        m_CameraAtHead = false;
        m_FirstPersonActive = false;
    }
    if (m_CameraAtHead)
        PlaceCamera();
    return true;
}

void LorvaneSE::ResetState(bool full)
{
    if (full)
    {
        if (void* state = H::CurrentState())
            Game::CameraState::Byte28(state) = 1;
        if (!H::StatusFlag4D())
        {
            if (void* status = H::Status())
                Game::Status::ClearWord4C(status);
            H::SetControlBits(Game::Controls::kResetMask);
        }
    }
    m_CameraAtHead = false;
    Refresh();
}

// A saved game loaded: the partial reset (m_CameraAtHead cleared, Refresh).
void LorvaneSE::OnSaveGameLoaded() { ResetState(false); }

// ---- editor requests ---------------------------------------------------------------
//
// The editor thread must not touch the controller or the game's objects while
// the main thread runs a frame, so a request is only a bit in m_Requests;
// UpdateCamera takes all bits at its start and runs them on the main thread.

void LorvaneSE::RequestResetState(bool full)
{
    m_Requests.fetch_or(full ? (kRequestReset | kRequestResetFull) : kRequestReset, std::memory_order_acq_rel);
}

void LorvaneSE::RequestRefresh() { m_Requests.fetch_or(kRequestRefresh, std::memory_order_acq_rel); }

void LorvaneSE::RequestFirstPersonBody() { m_Requests.fetch_or(kRequestFirstPersonBody, std::memory_order_acq_rel); }

void LorvaneSE::RequestThirdPersonArms() { m_Requests.fetch_or(kRequestThirdPersonArms, std::memory_order_acq_rel); }

void LorvaneSE::RunRequests()
{
    if (m_Requests.load(std::memory_order_relaxed) == 0)
        return;
    const std::uint32_t requests = m_Requests.exchange(0, std::memory_order_acq_rel);
    if (requests & kRequestReset)
        ResetState((requests & kRequestResetFull) != 0);
    if (requests & kRequestFirstPersonBody)
        ResetState(false);  // m_CameraAtHead cleared, then Refresh
    if (requests & kRequestRefresh)
        Refresh();
    if (requests & kRequestThirdPersonArms)
        RefreshSlots();
}

void LorvaneSE::RefreshSlots()
{
    void* player = H::Player();
    auto refresh = EntryPoints::SlotRefreshFn.function<Game::SlotRefreshFnType>();
    if (!player || !refresh)
        return;
    void** slots = Game::Player::SlotArray(player);
    for (int i = 0; i < Game::Player::kSlotCount; ++i)
        if (slots[i])
            refresh(slots[i]);
}

// ---- hook decisions ------------------------------------------------------------------

bool LorvaneSE::ArmQueryAnswer() const
{
    if (!H::IsFirstPerson())
        return true;
    if (!m_pConfig || !m_pConfig->bSmoothAnimationTransitions)
        return false;
    return H::ControlBit0();
}

bool LorvaneSE::SkipGatedRoutine() const
{
    if ((m_LastEventID == 1 || m_LastEventID == 2) && (H::IsFirstPerson() || m_FirstPersonActive))
        return true;
    void* player = H::Player();
    return H::IsRiding(player) && H::SitSleep(player) == 3;
}
