// Version resources for the native build: the file is read and parsed as a
// PE32+ image, its RT_VERSION data is taken from the resource directory.
//
// Narrow strings: VersionInfo does not hand back the bare resource but a
// "narrow block" (see VersionResource.h): the raw VS_VERSIONINFO at offset 0,
// then a tag and every text value already converted to narrow text.
// VersionInfoSize reports the size of that whole layout, as Windows' own size
// includes room for its ANSI conversion. VersionQuery therefore only reads:
// the pointer it returns for a string points into the caller's vector and
// stays valid exactly as long as that vector is neither freed nor resized,
// independently of any other call or thread. A vector not filled by
// VersionInfo (no tag) is refused rather than guessed at.
#include "platform/Platform.h"
#include "platform/PeImage.h"
#include "platform/VersionResource.h"

#include <limits>

namespace Platform
{
    namespace
    {
        bool ReadVersionResource(const std::string& path, std::vector<std::uint8_t>& raw)
        {
            std::vector<std::uint8_t> file;
            if (ReadFileBytes(path, file) != PeError::None)
                return false;
            const PeImage image(file);
            PeResource resource;
            if (!image.Ok() || image.FindVersionResource(resource) != PeError::None)
                return false;
            raw.assign(file.begin() + static_cast<std::ptrdiff_t>(resource.offset),
                       file.begin() + static_cast<std::ptrdiff_t>(resource.offset + resource.size));
            return true;
        }
    }

    std::uint32_t VersionInfoSize(const std::string& path)
    {
        std::vector<std::uint8_t> raw;
        if (!ReadVersionResource(path, raw))
            return 0;
        const std::size_t size = NarrowVersionSize(raw.data(), raw.size());
        if (size > std::numeric_limits<std::uint32_t>::max())
            return 0;
        return static_cast<std::uint32_t>(size);
    }

    bool VersionInfo(const std::string& path, std::vector<std::uint8_t>& block)
    {
        if (block.empty())
            return false;
        std::vector<std::uint8_t> raw;
        if (!ReadVersionResource(path, raw))
            return false;
        // A block smaller than VersionInfoSize is refused (not filled in part).
        return BuildNarrowVersion(raw.data(), raw.size(), block.data(), block.size());
    }

    bool VersionQuery(const std::vector<std::uint8_t>& block, const char* subBlock, const void** value,
                      std::uint32_t* length)
    {
        return QueryNarrowVersion(block.data(), block.size(), subBlock, value, length);
    }
}
