/*
 * Probes the game and plug-in folders for a fixed table of files, then adjusts the settings object
 * for each clash it recognises. All probe results are gathered first into one array indexed by the
 * enum, so a later branch can combine several files in one decision. The branches run in sequence,
 * and a later one sees the settings an earlier one changed. The folder paths and settings must be
 * loaded beforehand, since the check reads both without loading them.
 */
#include "plugin/Compatibility.h"

#include <cstdio>

#include "base/Log.h"
#include "config/ConfigSystem.h"
#include "platform/Platform.h"
#include "plugin/FileSystem.h"

namespace
{
    // The values index both kProbes and found[], so a new entry needs its row at the same position
    // in the table. DetectionCount must stay last because it sizes both arrays.
    enum Detection
    {
        ReShadeDxgi,        // dxgi.dll in the game folder
        InjectorD3D11,      // d3d11.dll in the game folder (ENBSeries or ReShade)
        SmoothCam,
        DetectionMeter,
        TrueDirectionalMovement,
        ArcheryOverhaul,
        SkyrimTogether,
        SkyrimPlatform,
        FreeFlyCam,
        DetectionCount
    };

    struct Probe
    {
        const char* file;
        bool inGameFolder;
    };

    // A missing row would still compile and leave a null file name, which the FileExists call
    // would then try to turn into a std::string.
    constexpr Probe kProbes[DetectionCount] = {
        {"dxgi.dll", true},
        {"d3d11.dll", true},
        {"SmoothCam.dll", false},
        {"TarnelDetectionMeter.dll", false},
        {"TrueDirectionalMovement.dll", false},
        {"Data\\QuivraArcheryGameplayOverhaul.esp", true},
        {"Data\\SkyrimTogetherReborn\\SkyrimTogether.exe", true},
        {"SkyrimPlatform.dll", false},
        {"FreeFlyCamAE.dll", false},
    };

    struct Product
    {
        std::string name;
        std::string version;
    };

    // QueryVersionString returns an empty string when it cannot read a value, so both fields get a
    // replacement here and the log lines still have something to print.
    Product ReadProduct(const FileSystem& fs, const char* file, bool inGameFolder, const char* fallbackName)
    {
        const std::string path = (inGameFolder ? fs.m_ApplicationPath : fs.m_PluginPath) + file;
        Product p{QueryVersionString(path, "ProductName"), QueryVersionString(path, "ProductVersion")};
        if (p.name.empty())
            p.name = fallbackName;
        if (p.version.empty())
            p.version = "UNKNOWN";
        return p;
    }

    // Zero stays zero and any other value becomes 1: a mode of 2 turns into 1, but a menu that is
    // already disabled is not switched back on.
    void LowerMenuMode(ConfigSystem& config)
    {
        if (config.MenuMode != 0)
            config.MenuMode = 1;
    }
}

bool FileExists(const FileSystem& fs, const std::string& name, bool inGameFolder)
{
    const std::string path = (inGameFolder ? fs.m_ApplicationPath : fs.m_PluginPath) + name;
    return Platform::FileReadable(path);
}

void CompatibilityCheck() { CompatibilityCheck(FileSystem::Get(), ConfigSystem::Get()); }

void CompatibilityCheck(const FileSystem& fs, ConfigSystem& config)
{
    if (config.CheckCompatibility == 0)
        return;

    LogLine(" Checking for compatibility issues...");

    bool found[DetectionCount];
    for (int i = 0; i < DetectionCount; ++i)
        found[i] = FileExists(fs, kProbes[i].file, kProbes[i].inGameFolder);

    const char* const displayName = "Lorvane AE";

    if (found[FreeFlyCam])
    {
        const Product p = ReadProduct(fs, "FreeFlyCamAE.dll", false, "FreeFlyCamAE.dll");
        config.HookInput = 0;
        LowerMenuMode(config);
        LogLine("   %s v%s detected, %s re-configured.", p.name.c_str(), p.version.c_str(), displayName);
    }
    if (found[SkyrimTogether])
    {
        // The client is what is detected; the version is the server's.
        const Product p =
            ReadProduct(fs, "Data\\SkyrimTogetherReborn\\SkyrimTogetherServer.exe", true, "SkyrimTogether.exe");
        config.HookInput = 0;
        LowerMenuMode(config);
        config.WindowName = "Skyrim Together";
        LogLine("   %s v%s detected, %s re-configured.", p.name.c_str(), p.version.c_str(), displayName);
    }
    // Either injector file keeps the menu here, whereas the next check accepts dxgi.dll alone.
    // With only d3d11.dll present, SmoothCam leaves the menu on and the detection meter turns it
    // off.
    if (found[SmoothCam] && !found[InjectorD3D11] && !found[ReShadeDxgi])
    {
        const Product p = ReadProduct(fs, "SmoothCam.dll", false, "SmoothCam.dll");
        config.HookInput = 0;
        config.MenuMode = 0;
        LogLine("   %s v%s detected without ENBSeries/ReShade installed, menu disabled.",
                p.name.c_str(), p.version.c_str());
    }
    if (found[DetectionMeter] && !found[ReShadeDxgi])
    {
        const Product p = ReadProduct(fs, "TarnelDetectionMeter.dll", false, "TarnelDetectionMeter.dll");
        config.HookInput = 0;
        config.MenuMode = 0;
        LogLine("   %s v%s detected without ReShade installed, menu disabled.", p.name.c_str(), p.version.c_str());
    }
    // Both menu-disabling branches above have run by now, so their lines are logged before the
    // process ends. The box title is the current window name, which reads "Skyrim Together" if
    // that client was found.
    if (found[SmoothCam] && found[DetectionMeter] && !found[InjectorD3D11] && !found[ReShadeDxgi])
    {
        Platform::ErrorBox("SwapChain Error Detected:\n\nYou are about to crash due to SwapChain issues.",
                           config.WindowName.c_str());
        Platform::TerminateNow(-1);
    }
    if (found[SkyrimPlatform] && !found[ReShadeDxgi])
    {
        const Product p = ReadProduct(fs, "SkyrimPlatform.dll", false, "SkyrimPlatform.dll");
        config.HookInput = 0;
        config.MenuMode = 0;
        LogLine("   %s v%s detected without ReShade installed, menu disabled.", p.name.c_str(), p.version.c_str());
    }
    if (found[TrueDirectionalMovement])
    {
        const Product p = ReadProduct(fs, "TrueDirectionalMovement.dll", false, "TrueDirectionalMovement.dll");
        LogLine("   %s v%s detected.", p.name.c_str(), p.version.c_str());
    }
    // The probed file is an .esp, so no product name or version is read for the log line.
    if (found[ArcheryOverhaul])
    {
        config.bEnableThirdPersonArmsBow = false;
        config.bEnableThirdPersonArmsBowAim = false;
        LogLine("   Archery Gameplay Overhaul detected setting EnableArmsBow and EnableArmsBowAim to 0.");
    }

    LogLine(" Finished checking for compatibility issues.");
}
