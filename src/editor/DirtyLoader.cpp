#include "editor/DirtyLoader.h"

#include <cstdint>
#include <cstdio>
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
        const std::uint8_t* block = file.data() + resource.offset;
        const std::size_t size = resource.size;

        // The product name in the first translation's table, else in US English.
        std::vector<std::string> tables;
        Platform::VersionValue value;
        if (Platform::FindVersionValue(block, size, "\\VarFileInfo\\Translation", value) && !value.text &&
            value.length >= 4)
        {
            const std::uint8_t* t = block + value.offset;
            char table[16];
            std::snprintf(table, sizeof table, "%04X%04X", t[0] | (t[1] << 8), t[2] | (t[3] << 8));
            tables.emplace_back(table);
        }
        tables.emplace_back("040904B0");
        tables.emplace_back("040904E4");
        for (const std::string& table : tables)
        {
            const std::string key = "\\StringFileInfo\\" + table + "\\ProductName";
            if (Platform::FindVersionValue(block, size, key.c_str(), value) && value.text)
            {
                name = Platform::NarrowVersionText(block, size, value);
                if (!name.empty())
                    break;
            }
        }
        if (name.empty())
            return false;

        Platform::FixedFileInfo fixed{};
        if (Platform::ReadFixedFileInfo(block, size, fixed))
        {
            char text[64];
            std::snprintf(text, sizeof text, "%u.%u.%u.%u", fixed.productVersionMS >> 16,
                          fixed.productVersionMS & 0xFFFF, fixed.productVersionLS >> 16, fixed.productVersionLS & 0xFFFF);
            version = text;
        }
        return true;
    }

    bool CheckDirtyLoader(const char* fileName)
    {
        if (!fileName)
            return false;
        const std::string path = GetHost().applicationPath + fileName;
        std::string product, version;
        if (!ReadProductInfo(path, product, version))
            return false;
        LogLine("   Dirty Loader Found:\t\t%s v%s (%s)", product.c_str(), version.c_str(), fileName);
        return true;
    }
}
