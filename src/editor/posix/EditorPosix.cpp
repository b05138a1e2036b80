// The native build runs no editor: there is no game window, no Direct3D and
// no DirectInput here. The editor thread says so and ends.
#include "editor/Editor.h"

#include "editor/Menu.h"
#include "editor/SafeLog.h"

namespace Editor
{
    unsigned long RunEditorThread() noexcept
    {
        SafeLogLine(" WindowSystem not Loaded:\t\tno editor on this system");
        return 0;
    }
}

namespace Menu
{
    // No window and no renderer: no menu of the system's own.
    std::shared_ptr<Systems::UISystem> CreateSystemMenu(void*)
    {
        return nullptr;
    }
}
