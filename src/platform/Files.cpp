// The file functions that are the same on every system: the C library's, and
// the fault hook the tests set.
#include "platform/Platform.h"

#include <atomic>

namespace Platform
{
    namespace
    {
        std::atomic<FileFaultHook> g_FaultHook{nullptr};
    }

    bool FileReadable(const std::string& path)
    {
        std::FILE* file = std::fopen(path.c_str(), "r");
        if (!file)
            return false;
        std::fclose(file);
        return true;
    }

    void SetFileFaultHook(FileFaultHook hook) { g_FaultHook.store(hook); }

    FileFault FaultFor(FileOp op, const std::string& path)
    {
        const FileFaultHook hook = g_FaultHook.load();
        return hook ? hook(op, path) : FileFault::None;
    }
}
