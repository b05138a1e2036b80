#include "config/SettingLookup.h"

const SettingInfo* FindSetting(std::string_view key)
{
    for (const SettingInfo& info : kModuleSettings)
        if (key == info.key)
            return &info;
    for (const SettingInfo& info : kCameraSettings)
        if (key == info.key)
            return &info;
    return nullptr;
}
