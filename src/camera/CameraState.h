// The base of the camera state objects, one per game camera id the plug-in
// cares about (each in a file of its own, CameraFirstPerson.h and so on), and
// the limit clamp they apply.
//
// While its id is current a state walks a small sub-state machine (weapon
// drawn or not, mounting or riding, seated, crafting, a transformation, a
// scripted scene), points at the three settings of that situation (event
// switch, field of view, near distance) and applies the situation's view
// limits. The controller asks all eight every frame, in a fixed order.
//
// The setting pointers point into the settings record, so an edited setting
// takes effect on the next frame; nothing is cached.
#pragma once

#include "camera/Host.h"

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
        // Sub-state 0 of every state: none of its situations holds. Each state
        // names its other sub-states in its own SubState enum, which starts
        // with Idle = ICamera::Idle.
        static constexpr std::int32_t Idle = 0;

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
        // is this state's and the state's own rules apply. Inline, as Point:
        // every state asks it every frame.
        bool BeginUpdate(std::int32_t cameraId);
        void Point(bool& eventFlag, float& fov, float& nearDistance);

        std::string m_Name;
        std::int32_t m_ID;
        void* m_pPlayer = nullptr;
        // The current sub-state: one of the owning class's SubState values.
        std::int32_t m_State = Idle;
        ConfigSystem* m_pConfig;
    };

    inline bool ICamera::BeginUpdate(std::int32_t cameraId)
    {
        m_pPlayer = Lorvane::Host::Player();
        if (cameraId != m_ID)
        {
            m_State = Idle;
            return false;
        }
        return true;
    }

    inline void ICamera::Point(bool& eventFlag, float& fov, float& nearDistance)
    {
        m_pEventFlag = &eventFlag;
        m_pFOV = &fov;
        m_pNearDistance = &nearDistance;
    }
}

// Inline, as the states clamp in the frame.
namespace Lorvane
{
    inline constexpr double kPi = 3.14159265358979323846;

    // a * pi / 180 in double precision.
    inline double Radians(float degrees) { return static_cast<double>(degrees) * kPi / 180.0; }

    // Limit clamp of v by an angle setting in degrees: L = a * pi / 180 in
    // double precision rounded to float; v >= L gives L, then anything not
    // above -L (NaN included) gives -L. A clamp by 0 leaves -0.
    inline void LimitClamp(float& v, float degrees)
    {
        const float limit = static_cast<float>(Radians(degrees));
        if (v >= limit)
            v = limit;
        if (!(v > -limit))
            v = -limit;
    }
}
