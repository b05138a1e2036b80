/*
 * Keeps one process-wide host record, empty until SetHost copies the caller's into it.
 */
#include "editor/Host.h"

namespace Editor
{
    namespace
    {
        Host& TheHost()
        {
            static Host host;
            return host;
        }
    }

    void SetHost(const Host& host) { TheHost() = host; }
    const Host& GetHost() { return TheHost(); }
}
