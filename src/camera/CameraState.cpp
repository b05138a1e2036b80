// The camera states' shared base: construction and the idle rule of Apply
// (BeginUpdate and Point are inline in the header).
#include "camera/CameraState.h"

namespace Systems
{
    ICamera::ICamera(const char* name, std::int32_t id, ConfigSystem& config)
        : m_Name(name), m_ID(id), m_pConfig(&config)
    {
    }

    ICamera::~ICamera() = default;

    bool ICamera::Apply() { return m_State != Idle; }
}
