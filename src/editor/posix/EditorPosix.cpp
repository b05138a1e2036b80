// The native build runs no editor: there is no game window, no Direct3D and
// no DirectInput here. The editor thread says so and ends.
#include "editor/Editor.h"

#include "base/Log.h"

namespace Editor
{
    unsigned long RunEditorThread() noexcept
    {
        try
        {
            LogLine(" WindowSystem not Loaded:\t\tno editor on this system");
        }
        catch (...)
        {
        }
        return 0;
    }
}
