// The camera state objects: one per game camera id the plug-in cares about.
// While its id is current a state walks a small sub-state machine (weapon
// drawn or not, mounting or riding, seated, crafting, a transformation, a
// scripted scene), points at the three settings of that situation (event
// switch, field of view, near distance) and applies the situation's view
// limits. The controller asks all eight every frame, in a fixed order.
//
// The setting pointers point into the settings record, so an edited setting
// takes effect on the next frame; nothing is cached.
#pragma once

#include <cstdint>
#include <string>

class ConfigSystem;

namespace Systems
{
    // What GetData() points at: the current sub-state's event switch, field
    // of view and near distance, in this order.
    struct CameraData
    {
        bool* m_pEventFlag = nullptr;
        float* m_pFOV = nullptr;
        float* m_pNearDistance = nullptr;
    };

    class ICamera : protected CameraData
    {
    public:
        ICamera(const char* name, std::int32_t id, ConfigSystem& config);
        virtual ~ICamera();
        ICamera(const ICamera&) = delete;
        ICamera& operator=(const ICamera&) = delete;

        // Advances the sub-state machine; true when a sub-state was entered
        // or advanced by this call.
        virtual bool OnUpdate(std::int32_t cameraId, std::int32_t previousCameraId) = 0;
        // Validates the sub-state and applies the view limits; false only
        // when the state was idle at entry.
        virtual bool Apply();
        // Event index of the current sub-state.
        virtual std::int32_t GetEventID() = 0;
        virtual std::int32_t GetState() { return m_State; }
        virtual const CameraData* GetData() { return this; }
        // Called once right before the controller deletes the state.
        virtual void Shutdown() {}

        const std::string& GetName() const { return m_Name; }
        std::int32_t GetID() const { return m_ID; }

    protected:
        // The rule every OnUpdate starts with: refresh m_pPlayer; when the
        // camera id is not this state's, fall back to idle. True when the id
        // is this state's and the state's own rules apply.
        bool BeginUpdate(std::int32_t cameraId);
        void Point(bool& eventFlag, float& fov, float& nearDistance);

        std::string m_Name;
        std::int32_t m_ID;
        void* m_pPlayer = nullptr;
        std::int32_t m_State = 0;
        ConfigSystem* m_pConfig;
    };
}

namespace Lorvane
{
    // Limit clamp of v by an angle setting in degrees: L = a * pi / 180 in
    // double precision rounded to float; v >= L gives L, then anything not
    // above -L (NaN included) gives -L. A clamp by 0 leaves -0.
    void LimitClamp(float& v, float degrees);
    // a * pi / 180 in double precision.
    double Radians(float degrees);

    // Kill-move camera (id 2).
    class CameraDeathCinematic final : public Systems::ICamera
    {
    public:
        explicit CameraDeathCinematic(ConfigSystem& config);
        bool OnUpdate(std::int32_t cameraId, std::int32_t previousCameraId) override;
        std::int32_t GetEventID() override { return 3; }
    };

    // Furniture camera (id 5): sitting down, seated, standing up.
    class CameraFurniture final : public Systems::ICamera
    {
    public:
        explicit CameraFurniture(ConfigSystem& config);
        bool OnUpdate(std::int32_t cameraId, std::int32_t previousCameraId) override;
        std::int32_t GetEventID() override { return 1; }
    };

    // The game's transition camera (id 6): transformations, kill moves,
    // leaving furniture, crafting, ragdoll, horse or dragon, eating a corpse.
    class CameraTransition final : public Systems::ICamera
    {
    public:
        explicit CameraTransition(ConfigSystem& config);
        bool OnUpdate(std::int32_t cameraId, std::int32_t previousCameraId) override;
        std::int32_t GetEventID() override;

    private:
        void UpdatePointers();
    };

    // Third person (id 9): crafting, death, kill moves, scripted scenes and the
    // beast forms.
    class CameraThirdPerson final : public Systems::ICamera
    {
    public:
        explicit CameraThirdPerson(ConfigSystem& config);
        bool OnUpdate(std::int32_t cameraId, std::int32_t previousCameraId) override;
        bool Apply() override;
        std::int32_t GetEventID() override;

    private:
        void UpdatePointers();
        void Recheck();
    };

    // Horse camera (id 10): mounting, riding, riding with the weapon out,
    // dismounting.
    class CameraHorse final : public Systems::ICamera
    {
    public:
        explicit CameraHorse(ConfigSystem& config);
        bool OnUpdate(std::int32_t cameraId, std::int32_t previousCameraId) override;
        bool Apply() override;
        std::int32_t GetEventID() override;

    private:
        void UpdatePointers();
    };

    // Ragdoll camera (id 11): ragdoll, or death when the player is dead.
    class CameraRagdoll final : public Systems::ICamera
    {
    public:
        explicit CameraRagdoll(ConfigSystem& config);
        bool OnUpdate(std::int32_t cameraId, std::int32_t previousCameraId) override;
        std::int32_t GetEventID() override;
    };

    // Dragon camera (id 12): mounting, flying, dismounting.
    class CameraDragon final : public Systems::ICamera
    {
    public:
        explicit CameraDragon(ConfigSystem& config);
        bool OnUpdate(std::int32_t cameraId, std::int32_t previousCameraId) override;
        bool Apply() override;
        std::int32_t GetEventID() override;

    private:
        void UpdatePointers();
    };

    // First person (id 0): weapon drawn or not, seated, scripted seats,
    // sleeping.
    class CameraFirstPerson final : public Systems::ICamera
    {
    public:
        explicit CameraFirstPerson(ConfigSystem& config);
        bool OnUpdate(std::int32_t cameraId, std::int32_t previousCameraId) override;
        bool Apply() override;
        std::int32_t GetEventID() override { return 0; }

    private:
        bool R() const;
        void SeatRecheck();
    };
}
