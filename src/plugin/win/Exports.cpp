// The DLL's entry point and the two exports the script extender looks for.
#include <windows.h>

#include "plugin/Plugin.h"
#include "plugin/Version.h"

extern "C"
{
    // Constant-initialised: the loader reads it from the mapped file before any
    // of our code has run.
    __declspec(dllexport) extern constinit const SKSE::PluginVersionData SKSEPlugin_Version = Plugin::kVersionRecord;

    __declspec(dllexport) bool SKSEPlugin_Load(const SKSE::LoadInterface* skse) noexcept
    {
        return Plugin::Load(skse);
    }
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) noexcept
{
    if (reason == DLL_PROCESS_ATTACH)
        ::DisableThreadLibraryCalls(instance);
    else if (reason == DLL_PROCESS_DETACH)
        Plugin::OnProcessDetach();
    return TRUE;
}
