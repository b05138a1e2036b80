// The graphics-injector report: what the game folder holds in place of the
// system's graphics and input libraries.
#pragma once

#include <string>

namespace Editor
{
    // Graphics injectors in the game folder: when `fileName` there carries a
    // version resource with a product name, logs
    // "   Dirty Loader Found:\t\t<product> v<version> (<fileName>)" and
    // returns true. The report is informational: the editor always loads the
    // graphics and input libraries from the system folder.
    //
    // The product name and version follow the application information's
    // rules (Platform::ReadVersionString). The resource is read from the
    // file's own bytes: for a file named like
    // a system library, the system's version functions may answer with the
    // system library's resource instead (Wine does).
    bool ReadProductInfo(const std::string& path, std::string& name, std::string& version);
    bool CheckDirtyLoader(const char* fileName);
}
