// The PE and version-resource readers behind `lorvane scan-exe` and the
// native version functions, on any file. Properties: a file the reader
// takes has its headers and every section's raw data inside the file and
// every section inside the image; an RVA it maps lies in the file; the
// mapped image holds the headers and each section's bytes at their virtual
// addresses and zeros elsewhere; the version resource lies in the file; the
// narrow block answers every query with the same text the direct lookup
// gives; the platform's version functions on the file agree with both.
#include "FuzzSupport.h"
#include "platform/PeImage.h"
#include "platform/Platform.h"
#include "platform/VersionResource.h"
#include "plugin/FileSystem.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace
{
    const char* const kQueries[] = {
        "\\",
        "\\VarFileInfo\\Translation",
        "\\StringFileInfo\\040904B0\\ProductVersion",
        "\\StringFileInfo\\040904B0\\ProductName",
        "\\StringFileInfo\\000004B0\\ProductName",
        "\\StringFileInfo",
        "\\\\StringFileInfo\\\\040904b0\\\\productversion",
        "",
    };
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::uint8_t> file(data, data + size);
    const Platform::PeImage image(file);
    if (!image.Ok())
    {
        FUZZ_CHECK(!image.ErrorMessage().empty(), "a refusal without its text");
        return 0;
    }

    FUZZ_CHECK(image.SizeOfHeaders() <= size && image.SizeOfHeaders() <= image.SizeOfImage(), "headers");
    for (const Platform::PeSection& s : image.Sections())
    {
        FUZZ_CHECK(s.MappedSize() == 0 || std::uint64_t{s.rawOffset} + s.MappedSize() <= size,
                   "section " + s.name + " past the file");
        FUZZ_CHECK(std::uint64_t{s.virtualAddress} + s.Extent() <= image.SizeOfImage(),
                   "section " + s.name + " past the image");
        for (const std::uint32_t rva : {s.virtualAddress, s.virtualAddress + s.Extent() - 1,
                                        s.virtualAddress + s.MappedSize()})
        {
            std::size_t offset = 0;
            if (image.RvaToFileOffset(rva, 4, offset))
                FUZZ_CHECK(offset + 4 <= size, "an RVA mapped past the file");
        }
    }

    // scan-exe maps an image of up to 16 times its file and 64 MiB more;
    // this maps those up to 16 MiB (the larger cost time, not other paths).
    if (image.SizeOfImage() <= 16u * 1024 * 1024)
    {
        std::vector<std::uint8_t> mapped;
        FUZZ_CHECK(image.Map(mapped) && mapped.size() == image.SizeOfImage(), "the image could not be mapped");
        // The loader's layout: zeros, the headers at 0, then each section's
        // bytes at its virtual address (a later section over an earlier one).
        std::vector<std::uint8_t> expected(image.SizeOfImage(), 0);
        std::copy(file.begin(), file.begin() + image.SizeOfHeaders(), expected.begin());
        for (const Platform::PeSection& s : image.Sections())
            if (s.MappedSize() != 0)
                std::copy(file.begin() + s.rawOffset, file.begin() + s.rawOffset + s.MappedSize(),
                          expected.begin() + s.virtualAddress);
        FUZZ_CHECK(mapped == expected, "the mapped image is not the loader's layout");
    }

    Platform::PeResource resource;
    if (image.FindVersionResource(resource) != Platform::PeError::None)
        return 0;
    FUZZ_CHECK(resource.offset <= size && resource.size <= size - resource.offset, "resource past the file");
    const std::uint8_t* block = data + resource.offset;
    const std::vector<std::uint8_t> raw(block, block + resource.size);

    // The narrow block, as the native version functions build it.
    const std::size_t narrowSize = Platform::NarrowVersionSize(raw.data(), raw.size());
    std::vector<std::uint8_t> narrow(narrowSize);
    const bool built = narrowSize != 0 && Platform::BuildNarrowVersion(raw.data(), raw.size(), narrow.data(), narrowSize);
    FUZZ_CHECK(built == (narrowSize != 0), "a narrow block of its own size");

    // The same through the platform, from a file.
    const std::string path = Fuzz::ScratchFolder() + "image.dll";
    Fuzz::WriteFile(path, std::string(file.begin(), file.end()));
    const std::uint32_t platformSize = Platform::VersionInfoSize(path);
    FUZZ_CHECK(platformSize == narrowSize, "VersionInfoSize " + std::to_string(platformSize) + ", narrow size " +
                                               std::to_string(narrowSize));
    std::vector<std::uint8_t> platformBlock(platformSize);
    FUZZ_CHECK(platformSize == 0 || Platform::VersionInfo(path, platformBlock), "VersionInfo");

    for (const char* query : kQueries)
    {
        const std::string q = query;
        Platform::VersionValue value;
        const bool found = Platform::FindVersionValue(raw.data(), raw.size(), query, value);
        if (found)
            FUZZ_CHECK(value.offset <= raw.size() &&
                           (value.text ? 2 * std::uint64_t{value.length} : value.length) <= raw.size() - value.offset,
                       q + ": value past the block");
        if (!built)
            continue;
        const void* pointer = nullptr;
        std::uint32_t length = 0;
        const bool answered = Platform::QueryNarrowVersion(narrow.data(), narrow.size(), query, &pointer, &length);
        FUZZ_CHECK(answered == found, q + ": the narrow block and the lookup disagree");
        const void* platformPointer = nullptr;
        std::uint32_t platformLength = 0;
        FUZZ_CHECK(Platform::VersionQuery(platformBlock, query, &platformPointer, &platformLength) == found, q);
        if (!found)
            continue;
        const auto* at = static_cast<const std::uint8_t*>(pointer);
        FUZZ_CHECK(at >= narrow.data() && at + length <= narrow.data() + narrow.size(), q + ": pointer outside");
        FUZZ_CHECK(platformLength == length, q);
        if (value.text)
        {
            const std::string text = Platform::NarrowVersionText(raw.data(), raw.size(), value);
            FUZZ_CHECK(length == 0 || (length == text.size() + 1 && std::memcmp(at, text.c_str(), length) == 0),
                       q + ": narrow text");
            FUZZ_CHECK(length == 0 || std::memcmp(platformPointer, text.c_str(), length) == 0, q + ": platform text");
        }
        else
            FUZZ_CHECK(length == value.length && std::memcmp(at, raw.data() + value.offset, length) == 0,
                       q + ": binary value");
    }

    // What the plug-in asks of another mod's file.
    for (const char* key : {"ProductName", "ProductVersion"})
        FUZZ_CHECK(QueryVersionString(path, key).size() <= 127, key);
    return 0;
}
