// The plug-in's identity: display name, own version and the version record
// the script extender reads from the export table.
#pragma once

#include "skse/Interfaces.h"

namespace Plugin
{
    inline constexpr const char* kName = "LorvaneAE";
    inline constexpr const char* kDisplayName = "Lorvane AE";
    inline constexpr int kVersionMajor = 1;
    inline constexpr int kVersionMinor = 0;
    inline constexpr int kVersionPatch = 0;

    inline constexpr SKSE::PluginVersionData kVersionRecord = {
        SKSE::PluginVersionData::kVersion,
        1,
        "LorvaneAE",
        "Lorvane AE developers",
        "https://lorvane-ae.example.org/",
        0,
        SKSE::PluginVersionData::kVersionIndependentSignatureScanning,
        {SKSE::kRuntime_1_6_353},
        0,
    };
}
