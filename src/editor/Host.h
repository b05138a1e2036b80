// What the editor takes from the plug-in layer above it.
#pragma once

#include <string>

namespace Editor
{
    // The game folder (with its trailing backslash).
    struct Host
    {
        std::string applicationPath;
    };
    // Set by the editor thread before the window system loads.
    void SetHost(const Host& host);
    const Host& GetHost();
}
