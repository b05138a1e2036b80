// The camera controller: every frame it finds out which camera situation the
// game is in, picks the state object that owns it, and from that decides
// whether the first-person treatment is active, which field of view and near
// distance apply, which body nodes are hidden and whether the camera is moved
// to the player's head.
//
// One controller exists (Get()); the hook installation gives it the settings
// record, builds its states and publishes it (Publish) before any hook can
// run; the hooks read it through Instance(). Everything here runs on the
// game's main thread, except the Request... functions, which any thread may
// call: they only set flags, and the requests run at the start of the next
// UpdateCamera.
//
// The operations are split over several files by subject: Controller.cpp
// (frame logic, requests, hook decisions), Body.cpp (body and node
// visibility), View.cpp (field of view, near distance, gamepad threshold),
// Placement.cpp (camera placement and head bob).
#pragma once

#include "camera/CameraState.h"
#include "camera/Math.h"
#include "camera/NodeSearch.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class ConfigSystem;

class LorvaneSE
{
public:
    // The process-wide controller, created on first use.
    static LorvaneSE& Get();
    // The controller the hooks use: null until published.
    static LorvaneSE* Instance() { return s_pInstance.load(std::memory_order_acquire); }
    static void Publish(LorvaneSE* controller) { s_pInstance.store(controller, std::memory_order_release); }

    LorvaneSE();
    virtual ~LorvaneSE();
    LorvaneSE(const LorvaneSE&) = delete;
    LorvaneSE& operator=(const LorvaneSE&) = delete;

    // ---- set-up ----------------------------------------------------------------
    void SetConfig(ConfigSystem* config) { m_pConfig = config; }
    // Creates the eight states in evaluation order (needs the settings record;
    // a second call does nothing).
    void SetupCameras();

    // ---- the frame -------------------------------------------------------------
    // First-person treatment from the game camera; shows or hides the
    // third-person body root.
    void Refresh();
    // The per-frame update, right after the game's camera state updated.
    void UpdateCamera();
    // The eight steps of UpdateCamera; true when the frame got to step 8
    // (the two flags), false when it stopped before.
    bool UpdateCameraSteps();
    // "Reset State": with `full` also the game's camera state, status and
    // control flags; then the camera leaves the head and Refresh runs.
    void ResetState(bool full);
    // Script extender message 3 (a saved game loaded), on the main thread.
    void OnSaveGameLoaded();
    // NodeUpdateHook after the game's own node update: body offset, hiding
    // for the world update, first-person skeleton alignment.
    void UpdateBodyNodes();

    // ---- editor requests (any thread) ----------------------------------------------
    // Each sets a flag; the request runs at the start of the next UpdateCamera,
    // on the main thread. Several requests in one frame run in the order
    // reset, first-person body, refresh, third-person arms.
    void RequestResetState(bool full);
    void RequestRefresh();
    // The "First Person Body" action: m_CameraAtHead cleared, then Refresh.
    void RequestFirstPersonBody();
    // The "Third Person Arms" action: SlotRefreshFn on each of the player's
    // four non-null slot pointers.
    void RequestThirdPersonArms();
    bool HasPendingRequests() const { return m_Requests.load(std::memory_order_acquire) != 0; }

    // ---- hook decisions ------------------------------------------------------------
    // VirtualCall388Hook1's answer (after the game's own call).
    bool ArmQueryAnswer() const;
    // GatedHook: the game routine is skipped.
    bool SkipGatedRoutine() const;
    // ControllerBufferHook: the gamepad threshold.
    float ControllerBuffer() const;

    // ---- body and nodes (Body.cpp) ------------------------------------------------------
    // The body's arms are shown and the first-person arms hidden.
    bool UseThirdPersonArms() const;
    void ScaleFirstPersonArms();
    // Restores every hidden node; unless `restoreOnly`, hides head, arms and
    // equipment for the coming world update.
    void HideNodes(bool restoreOnly);

    // ---- view (View.cpp) ----------------------------------------------------------------
    // Near distance, first-person and world field of view.
    void UpdateView();

    // ---- placement (Placement.cpp) --------------------------------------------------------
    struct HeadBob
    {
        bool on = false;
        float amount = 0.0f;
    };
    Lorvane::Vec3 GetCameraOffset(float scale) const;
    HeadBob GetHeadBob() const;
    // Moves the camera root to the head (or keeps it at the camera node) and
    // updates the camera node.
    void PlaceCamera();

    // ---- state -----------------------------------------------------------------------------
    ConfigSystem* m_pConfig = nullptr;
    std::vector<std::unique_ptr<Systems::ICamera>> m_Cameras;
    Systems::ICamera* m_pActiveCamera = nullptr;
    std::int32_t m_LastEventID = 0;
    std::int32_t m_PreviousCameraID = -1;
    std::int32_t m_CurrentCameraID = -1;
    bool m_CameraAtHead = false;
    bool m_FirstPersonActive = false;
    std::int32_t m_LastSubState = Systems::ICamera::Idle;
    // m_FirstPersonActive as the last camera update that got to its flag step
    // (step 8) left it. Refresh (the main update, which runs before the camera
    // update) clears the flag at camera id 9 and only the flag step sets it
    // again, so the view step reads this too: the beast forms and scripted
    // scenes that keep first person get their field of view and near
    // distance. Frames that stop before step 8 (the map open, camera id 7
    // after 0, no active state) leave it alone: they would record what
    // Refresh made of the flag and give the frame after them the defaults.
    bool m_FirstPersonActiveLastFrame = false;

private:
    enum Request : std::uint32_t
    {
        kRequestReset = 1u << 0,
        kRequestResetFull = 1u << 1,
        kRequestFirstPersonBody = 1u << 2,
        kRequestRefresh = 1u << 3,
        kRequestThirdPersonArms = 1u << 4,
    };
    void RunRequests();
    void RefreshSlots();

    // The active state is `id` in sub-state `state` (a SubState value of that
    // id's state class).
    bool ActiveIs(std::int32_t id, std::int32_t state) const;
    bool ActiveIsId(std::int32_t id) const { return m_pActiveCamera && m_pActiveCamera->GetID() == id; }
    std::int32_t ActiveState() const { return m_pActiveCamera ? m_pActiveCamera->GetState() : Systems::ICamera::Idle; }
    // The first-person treatment applies to this frame's node update.
    bool FirstPersonFrame() const;

    // Body.cpp. Puts the hidden scales back, then (unless restoreOnly) hides
    // for this frame: `found` holds the lookups of HideLookupsFor(bodyArms)
    // under the root, made with no game function run since, and `bodyArms`
    // is UseThirdPersonArms() as asked for them.
    void HideNodes(bool restoreOnly, void* thirdPersonRoot, const Lorvane::NodeSet* found, bool bodyArms);

    // Placement.cpp. The roots and the head are looked up by the caller.
    struct Placement;
    Placement PlacementFor(void* thirdPersonRoot) const;
    // Which head-locked rotation ApplyHeadRotation applies (each needs the head).
    bool HeadLockedToHead() const;
    bool HeadLockedToScene() const;
    bool ApplyHeadRotation(void* cameraRoot, void* cameraNode, void* head);
    void OffsetBody(void* thirdPersonRoot, void* head);
    void AlignFirstPersonSkeleton(void* thirdPersonRoot, void* firstPersonRoot, void* head);

    std::atomic<std::uint32_t> m_Requests{0};
    static_assert(std::atomic<std::uint32_t>::is_always_lock_free);
    static inline std::atomic<LorvaneSE*> s_pInstance{nullptr};
};
