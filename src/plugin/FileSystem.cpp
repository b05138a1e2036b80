/*
 * Finds out where the game and its plug-ins live and whether the running version is supported, and
 * keeps the answers for the whole process. Load() works in a fixed order: SetupPaths() gives the
 * folder for the settings, the settings give the executable's name and the version limits, and
 * ReadApplicationInfo() uses that name to read the version and the module's place in memory. The
 * version then decides the result. QueryVersionString() reads values from other files and uses
 * none of this state.
 */
#include "plugin/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/Log.h"
#include "config/ConfigSystem.h"
#include "platform/Platform.h"
#include "platform/VersionResource.h"

namespace
{
    // The destructor body runs before the member is destroyed, so Unload() still finds the strings
    // intact.
    struct FileSystemHolder
    {
        FileSystem fs;
        ~FileSystemHolder() { fs.Unload(); }
    };
}

FileSystem& FileSystem::Get()
{
    static FileSystemHolder holder;
    return holder.fs;
}

bool FileSystem::Load() { return Load(ConfigSystem::Get()); }

bool FileSystem::Load(ConfigSystem& config)
{
    if (m_Loaded)
        return true;
    // Set before the work starts, so a later call returns true at once without trying again,
    // whatever the first call returned.
    m_Loaded = true;

    LogLine(" FileSystem Loading...");
    if (!SetupPaths())
    {
        LogLine(" FileSystem Failed:\t\t\tSetupPaths()");
        return false;
    }

    if (!config.Load(m_PluginPath))
        return false;

    m_ApplicationName = config.ApplicationName;
    ParseVersion(config.ApplicationMinVersion, m_ApplicationMinVersion);
    ParseVersion(config.ApplicationMaxVersion, m_ApplicationMaxVersion);

    ReadApplicationInfo();

    const VersionNumbers& v = m_ApplicationVersion;
    if (VersionInRange(v, m_ApplicationMinVersion, m_ApplicationMaxVersion))
    {
        LogLine("   m_ApplicationVersion:\t\t%i.%i.%i.%i", v[0], v[1], v[2], v[3]);
        LogLine("   m_ApplicationBaseAddress:\t\t0x%016llX", static_cast<unsigned long long>(m_ApplicationBaseAddress));
        LogLine("   m_ApplicationImageSize:\t\t0x%016llX", static_cast<unsigned long long>(m_ApplicationImageSize));
        LogLine(" FileSystem Loaded.");
        return true;
    }

    LogLine(" FileSystem Failed:\t\t\tm_ApplicationVersion not supported: v%i.%i.%i.%i", v[0], v[1], v[2], v[3]);
    return false;
}

bool FileSystem::SetupPaths()
{
    std::string directory;
    if (!Platform::GameFolder(directory) || directory.empty() || directory.size() > 260)
        return false;

    // Both paths end in a backslash, so file names can be appended directly.
    m_ApplicationPath = directory + "\\";
    LogLine("   m_ApplicationPath:\t\t%s", m_ApplicationPath.c_str());
    m_PluginPath = m_ApplicationPath + "Data\\SKSE\\Plugins\\";
    LogLine("   m_PluginPath:\t\t\t%s", m_PluginPath.c_str());
    return true;
}

// Each early return leaves the version, base address and image size as they were. The two
// addresses are therefore filled only after a version text was found.
void FileSystem::ReadApplicationInfo()
{
    const std::string path = m_ApplicationPath + m_ApplicationName;
    LogLine("   m_ApplicationName:\t\t%s", m_ApplicationName.c_str());
    if (path.size() > kMaxPathLength)
    {
        LogLine("   ReadApplicationInfo():\t\tpath longer than %u characters, version not read: %s",
                static_cast<unsigned>(kMaxPathLength), path.c_str());
        return;
    }

    const std::uint32_t size = Platform::VersionInfoSize(path);
    if (size == 0)
        return;
    std::vector<std::uint8_t> block(size);
    if (!Platform::VersionInfo(path, block))
        return;

    const void* value = nullptr;
    std::uint32_t length = 0;
    // Only this language and code page block is asked, so a file that keeps its strings under
    // another one gives no version.
    if (!Platform::VersionQuery(block, "\\StringFileInfo\\040904B0\\ProductVersion", &value, &length) || !value ||
        length == 0)
        return;
    // Stops at the first zero byte or at length, so a value without a terminator is not read past
    // its end.
    const std::string text(static_cast<const char*>(value), strnlen(static_cast<const char*>(value), length));
    if (text.empty())
        return;
    ParseVersion(text, m_ApplicationVersion);

    Platform::ImageSpan span;
    void* module = Platform::ModuleHandle(m_ApplicationName.c_str());
    if (module)
        Platform::ModuleInfo(module, span);
    m_ApplicationBaseAddress = span.base;
    m_ApplicationImageSize = span.size;
}

// Clears the texts only; the version numbers and the module's address and size stay readable.
void FileSystem::Unload()
{
    if (!m_Loaded)
        return;
    LogLine("   FileSystem Unloaded.");
    LogLine(" %s Unloaded.", "Lorvane AE");
    m_ApplicationName.clear();
    m_ApplicationPath.clear();
    m_PluginPath.clear();
}

void ParseVersion(const std::string& text, VersionNumbers& slots)
{
    slots = {};
    std::size_t start = 0;
    // "1.6" fills 1 and 6 and leaves 0 in the other slots; a fifth piece is ignored. A trailing
    // dot, as in "1.6.", gives one empty piece, which is logged and read as 0.
    for (std::size_t slot = 0; slot < slots.size() && start <= text.size(); ++slot)
    {
        std::size_t dot = text.find('.', start);
        if (dot == std::string::npos)
            dot = text.size();
        const std::string piece = text.substr(start, dot - start);
        const char* begin = piece.c_str();
        char* end = nullptr;
        // strtoll sets errno on overflow but does not clear it, so an old value would look like a
        // new error.
        errno = 0;
        const long long value = std::strtoll(begin, &end, 10);
        // end equals begin when no digits were found. Text after the digits is accepted, so
        // "1170b" reads as 1170.
        if (end == begin || errno == ERANGE || value < INT32_MIN || value > INT32_MAX)
        {
            LogLine("   ParseVersion():\t\t\t\"%s\" in \"%s\" is not a number, read as 0", piece.c_str(), text.c_str());
            slots[slot] = 0;
        }
        else
        {
            slots[slot] = static_cast<std::int32_t>(value);
        }
        if (dot == text.size())
            break;
        start = dot + 1;
    }
}

bool VersionInRange(const VersionNumbers& version, const VersionNumbers& min, const VersionNumbers& max)
{
    for (std::size_t i = 0; i < version.size(); ++i)
    {
        if (version[i] < min[i] || version[i] > max[i])
            return false;
    }
    return true;
}

std::string QueryVersionString(const std::string& path, const std::string& key)
{
    if (path.size() > kMaxPathLength)
    {
        LogLine("   QueryVersionString():\t\tpath longer than %u characters: %s",
                static_cast<unsigned>(kMaxPathLength), path.c_str());
        return {};
    }
    const std::uint32_t size = Platform::VersionInfoSize(path);
    if (size == 0)
        return {};
    std::vector<std::uint8_t> block(size);
    if (!Platform::VersionInfo(path, block))
        return {};

    std::string text;
    // Only a value that is too long is logged here; other results pass without a message.
    const Platform::VersionStringResult result = Platform::ReadVersionInfoString(block, key, text);
    if (result == Platform::VersionStringResult::TooLong)
        LogLine("   QueryVersionString():\t\t%s of %s longer than %u characters, ignored",
                key.c_str(), path.c_str(), static_cast<unsigned>(kMaxVersionValueLength));
    return text;
}
