/*
 * Reads a file's bytes, finds its version resource and takes the product strings from it.
 * CheckDirtyLoader does this for one name in the game folder and logs a hit; a failed step returns
 * false without a log line.
 */
#include "editor/DirtyLoader.h"

#include <cstdint>
#include <vector>

#include "base/Log.h"
#include "editor/Host.h"
#include "platform/PeImage.h"
#include "platform/VersionResource.h"

namespace Editor
{
    bool ReadProductInfo(const std::string& path, std::string& name, std::string& version)
    {
        name.clear();
        version.clear();
        std::vector<std::uint8_t> file;
        if (Platform::ReadFileBytes(path, file) != Platform::PeError::None)
            return false;
        const Platform::PeImage image(file);
        Platform::PeResource resource;
        if (!image.Ok() || image.FindVersionResource(resource) != Platform::PeError::None)
            return false;
        // The application information's rules, on the file's own block.
        const std::uint8_t* block = file.data() + resource.offset;
        // An empty product name counts as none, so a logged hit has a name to show.
        if (Platform::ReadRawVersionString(block, resource.size, "ProductName", name) !=
                Platform::VersionStringResult::Found ||
            name.empty())
            return false;
        // The result is not checked: a missing version does not turn a hit into a miss.
        Platform::ReadRawVersionString(block, resource.size, "ProductVersion", version);
        return true;
    }

    bool CheckDirtyLoader(const char* fileName)
    {
        if (!fileName)
            return false;
        // Joined without a separator, because applicationPath ends in its backslash.
        const std::string path = GetHost().applicationPath + fileName;
        std::string product, version;
        if (!ReadProductInfo(path, product, version))
            return false;
        LogLine("   Dirty Loader Found:\t\t%s v%s (%s)", product.c_str(), version.c_str(), fileName);
        return true;
    }
}
