#include "config/SettingDescriptions.h"

#include <cstring>

// A row whose key is no field of the record does not compile.
#define LORVANE_DESCRIBE(key, shipped, text) static_assert(sizeof(ConfigSystem::key) > 0);
#include "config/SettingDescriptions.inc"
#undef LORVANE_DESCRIBE

const std::array<SettingDescription, kSettingDescriptionCount> kSettingDescriptions = {{
#define LORVANE_DESCRIBE(key, shipped, text) SettingDescription{#key, shipped, text},
#include "config/SettingDescriptions.inc"
#undef LORVANE_DESCRIBE
}};

const SettingDescription* FindSettingDescription(const char* key)
{
    for (const SettingDescription& row : kSettingDescriptions)
        if (std::strcmp(row.key, key) == 0)
            return &row;
    return nullptr;
}

bool AssignShippedDefault(ConfigSystem& config, const SettingInfo& info)
{
    const SettingDescription* row = FindSettingDescription(info.key);
    return row && AssignSettingText(config, info, row->shippedDefault);
}

void AssignShippedDefaults(ConfigSystem& config)
{
    for (const SettingInfo& info : kModuleSettings)
        AssignShippedDefault(config, info);
    for (const SettingInfo& info : kCameraSettings)
        AssignShippedDefault(config, info);
}

namespace
{
    struct DefaultRecord
    {
        ConfigSystem config;
        DefaultRecord() { AssignShippedDefaults(config); }
    };
}

ConfigSystem& ShippedDefaultRecord()
{
    static DefaultRecord record;
    return record.config;
}
