// Resolves every eager game entry point while the DLL is being loaded, before
// the script extender can call SKSEPlugin_Load. A missing signature ends the
// game here with the fatal report, before any game byte is patched.
#include "base/Log.h"
#include "game/EntryPoints.h"
#include "platform/Platform.h"

namespace
{
    struct EagerResolution
    {
        EagerResolution() noexcept
        {
            try
            {
                ResolveEagerEntryPoints(Platform::MainModule());
            }
            catch (...)
            {
                // The resolver reports its own failures (a missing signature);
                // what it throws (out of memory) is logged here, and nothing
                // may escape into the loader.
                try
                {
                    LogFatal("[FATAL ERROR] resolving the game's entry points failed unexpectedly");
                }
                catch (...)
                {
                    // The log line itself failed: there is nowhere left to say so.
                }
            }
        }
    };

    // Highest priority among our initialisers: runs before anything that may use an entry.
    __attribute__((init_priority(101))) EagerResolution g_EagerResolution;
}
