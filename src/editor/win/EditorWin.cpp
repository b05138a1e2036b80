// The editor thread on Windows: the window system loads and, when it could,
// runs. Nothing it does may take the game down, so every failure ends here.
#include "editor/Editor.h"

#include <exception>

#include "editor/SafeLog.h"
#include "editor/win/WindowSystem.h"

namespace Editor
{
    unsigned long RunEditorThread() noexcept
    {
        try
        {
            WindowSystem& windows = WindowSystem::Get();
            if (windows.Load())
                windows.Run();
        }
        catch (const std::exception& e)
        {
            SafeLogLine(" WindowSystem Failed:\t\t%s, the editor thread ends", e.what());
        }
        catch (...)
        {
            SafeLogLine(" WindowSystem Failed:\t\tthe editor thread ends");
        }
        return 0;
    }
}
