// The file functions that are the same on every system: the C library's.
#include "platform/Platform.h"

namespace Platform
{
    bool FileReadable(const std::string& path)
    {
        std::FILE* file = std::fopen(path.c_str(), "r");
        if (!file)
            return false;
        std::fclose(file);
        return true;
    }
}
