// PeImage::FindVersionResource: the walk of an image's resource directory to
// the RT_VERSION data that VersionResource.cpp reads.
#include "platform/PeImage.h"

#include "platform/PeBytes.h"

#include <initializer_list>

namespace Platform
{
    namespace
    {
        using namespace PeBytes;

        constexpr std::size_t kResourceDirectorySize = 16;
        constexpr std::size_t kResourceEntrySize = 8;
        constexpr std::size_t kResourceDataEntrySize = 16;
        constexpr std::uint32_t kResourceSubdirectory = 0x80000000u;
        constexpr std::uint32_t kVersionInfoId = 1;          // VS_VERSION_INFO
        constexpr std::uint32_t kLanguageNeutral = 0x0000;   // LANG_NEUTRAL, SUBLANG_NEUTRAL
        constexpr std::uint32_t kLanguageUsEnglish = 0x0409; // LANG_ENGLISH, SUBLANG_ENGLISH_US
    }

    PeError PeImage::FindVersionResource(PeResource& out) const
    {
        m_ResourceErrorMessage.clear();
        if (!Ok())
            return ResourceFail(m_Error, {});

        const PeDirectory resources = Directory(kPeResourceDirectory);
        if (resources.rva == 0 || resources.size == 0)
            return ResourceFail(PeError::NoResources, {});

        // A directory or entry at `offset` from the start of the resource
        // directory, as a pointer into the file; null when not in the file.
        auto at = [&](std::uint64_t offset, std::uint32_t length) -> const std::uint8_t* {
            const std::uint64_t rva = static_cast<std::uint64_t>(resources.rva) + offset;
            std::size_t fileOffset = 0;
            if (rva > 0xFFFFFFFFu || !RvaToFileOffset(static_cast<std::uint32_t>(rva), length, fileOffset))
                return nullptr;
            return m_Data + fileOffset;
        };

        // Directory offsets visited so far (root, name level), to refuse a
        // subdirectory that points back up.
        std::uint32_t visited[3] = {};
        std::size_t depth = 0;

        // Returns the entry count of the directory at `offset` after checking
        // that the header and all of its entries are in the file.
        auto openDirectory = [&](std::uint32_t offset, std::uint32_t& count) -> PeError {
            for (std::size_t i = 0; i < depth; ++i)
                if (visited[i] == offset)
                    return ResourceFail(PeError::BadResourceDirectory,
                                        Format("directory at +0x%X points back at an enclosing directory", offset));
            const std::uint8_t* header = at(offset, kResourceDirectorySize);
            if (!header)
                return ResourceFail(PeError::BadResourceDirectory,
                                    Format("directory at +0x%X lies outside the file", offset));
            count = static_cast<std::uint32_t>(Read16(header + 12)) + Read16(header + 14);
            if (count != 0 &&
                !at(static_cast<std::uint64_t>(offset) + kResourceDirectorySize,
                   static_cast<std::uint32_t>(count * kResourceEntrySize)))
                return ResourceFail(PeError::BadResourceDirectory,
                                    Format("the %u entries of the directory at +0x%X lie outside the file", count,
                                           offset));
            visited[depth++] = offset;
            return PeError::None;
        };
        // Entry `index` of a directory opened above (so it is in the file; the
        // check is repeated rather than relied upon).
        auto entry = [&](std::uint32_t directory, std::uint32_t index, std::uint32_t& name,
                         std::uint32_t& target) -> bool {
            const std::uint8_t* e =
                at(static_cast<std::uint64_t>(directory) + kResourceDirectorySize +
                       static_cast<std::uint64_t>(index) * kResourceEntrySize,
                   kResourceEntrySize);
            if (!e)
                return false;
            name = Read32(e);
            target = Read32(e + 4);
            return true;
        };
        const auto badEntry = [&](std::uint32_t directory) {
            return ResourceFail(PeError::BadResourceDirectory,
                                Format("an entry of the directory at +0x%X lies outside the file", directory));
        };

        // Level 1: the type.
        std::uint32_t count = 0;
        if (PeError e = openDirectory(0, count); e != PeError::None)
            return e;
        std::uint32_t name = 0, target = 0;
        bool found = false;
        for (std::uint32_t i = 0; i < count && !found; ++i)
        {
            if (!entry(0, i, name, target))
                return badEntry(0);
            found = name == kPeResourceVersion;
        }
        if (!found)
            return ResourceFail(PeError::NoVersionResource, {});
        if ((target & kResourceSubdirectory) == 0)
            return ResourceFail(PeError::BadResourceDirectory, "the version type entry is not a directory");

        // The target of the entry to take at a level: the entry whose id
        // comes earliest in `preferred`, else the directory's first entry.
        auto choose = [&](std::uint32_t directory, std::uint32_t entries,
                          std::initializer_list<std::uint32_t> preferred, std::uint32_t& chosen) -> bool {
            std::size_t chosenRank = preferred.size();
            for (std::uint32_t i = 0; i < entries; ++i)
            {
                std::uint32_t id = 0, to = 0;
                if (!entry(directory, i, id, to))
                    return false;
                if (i == 0)
                    chosen = to;
                for (std::size_t rank = 0; rank < chosenRank; ++rank)
                {
                    if (id == preferred.begin()[rank])
                    {
                        chosenRank = rank;
                        chosen = to;
                        break;
                    }
                }
            }
            return true;
        };

        // Level 2: the name; VS_VERSION_INFO (id 1) when it is there, which
        // is the one Windows reads, else the first.
        const std::uint32_t nameDirectory = target & ~kResourceSubdirectory;
        if (PeError e = openDirectory(nameDirectory, count); e != PeError::None)
            return e;
        if (count == 0)
            return ResourceFail(PeError::NoVersionResource, "the version type has no entries");
        if (!choose(nameDirectory, count, {kVersionInfoId}, target))
            return badEntry(nameDirectory);
        if ((target & kResourceSubdirectory) == 0)
            return ResourceFail(PeError::BadResourceDirectory, "the version name entry is not a directory");

        // Level 3: the language, which must be a data entry. Windows tries
        // the neutral language, then the user's languages, then US English,
        // then takes the first; the user's languages are not known here, so
        // the order is neutral, US English, the first.
        const std::uint32_t languageDirectory = target & ~kResourceSubdirectory;
        if (PeError e = openDirectory(languageDirectory, count); e != PeError::None)
            return e;
        if (count == 0)
            return ResourceFail(PeError::NoVersionResource, "the version name has no languages");
        if (!choose(languageDirectory, count, {kLanguageNeutral, kLanguageUsEnglish}, target))
            return badEntry(languageDirectory);
        if ((target & kResourceSubdirectory) != 0)
            return ResourceFail(PeError::BadResourceDirectory, "the version language entry is a directory");

        const std::uint8_t* data = at(target, kResourceDataEntrySize);
        if (!data)
            return ResourceFail(PeError::BadResourceDirectory,
                                Format("data entry at +0x%X lies outside the file", target));
        PeResource resource;
        resource.rva = Read32(data);
        resource.size = Read32(data + 4);
        resource.codePage = Read32(data + 8);
        if (resource.size == 0)
            return ResourceFail(PeError::NoVersionResource, "the version resource is empty");
        if (!RvaToFileOffset(resource.rva, resource.size, resource.offset))
            return ResourceFail(PeError::ResourceDataOutsideFile,
                                Format("0x%X+0x%X", resource.rva, resource.size));
        out = resource;
        return PeError::None;
    }
}
