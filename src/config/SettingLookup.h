// The settings table's row for a key: one lookup for the editor, the
// companion tool and the tests.
#pragma once

#include "config/ConfigSystem.h"

#include <string_view>

// The row of the key (exact, with case) among the module and the camera
// settings; null when no row has it.
const SettingInfo* FindSetting(std::string_view key);
