// The version record the script extender reads from the export table before
// it calls SKSEPlugin_Load, in the loader's layout.
#pragma once

#include <string_view>

#include "base/Version.h"
#include "skse/Interfaces.h"

namespace Plugin
{
    inline constexpr SKSE::PluginVersionData kVersionRecord = {
        SKSE::PluginVersionData::kVersion,
        1, // the record's own plug-in version, not the release number
        "LorvaneAE",
        "Lorvane AE developers",
        "", // no support address is published
        0,
        SKSE::PluginVersionData::kVersionIndependentSignatureScanning,
        {SKSE::kRuntime_1_6_353},
        0,
    };
    // The record's name is a character array and cannot be initialised from
    // kName; the two must agree.
    static_assert(std::string_view(kVersionRecord.name) == kName);
}
