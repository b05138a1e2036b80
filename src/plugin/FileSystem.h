// Application info: where the game and the plug-ins live, which host
// executable runs and in which version, and the version-resource reader.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/VersionResource.h"

class ConfigSystem;

using VersionNumbers = std::array<std::int32_t, 4>;

class FileSystem
{
public:
    // The process-wide object; the first singleton created, so the last torn down.
    static FileSystem& Get();

    FileSystem() = default;
    FileSystem(const FileSystem&) = delete;
    FileSystem& operator=(const FileSystem&) = delete;

    // Paths, settings (through `config`) and the version check. Runs once.
    bool Load();
    bool Load(ConfigSystem& config);
    bool SetupPaths();
    void ReadApplicationInfo();
    void Unload();

    bool m_Loaded = false;
    std::string m_ApplicationName;
    VersionNumbers m_ApplicationVersion{};
    VersionNumbers m_ApplicationMinVersion{};
    VersionNumbers m_ApplicationMaxVersion{};
    std::string m_ApplicationPath;
    std::string m_PluginPath;
    std::uint64_t m_ApplicationBaseAddress = 0;
    std::uint64_t m_ApplicationImageSize = 0;
};

// Fills the four slots from a version text such as "1.6.1170.0". Pieces that
// are not numbers (or out of the i32 range) read as 0 and are logged.
void ParseVersion(const std::string& text, VersionNumbers& slots);

// Per-position range check: min[i] <= version[i] <= max[i] for every i.
bool VersionInRange(const VersionNumbers& version, const VersionNumbers& min, const VersionNumbers& max);

// The value named `key` from a file's version resource, or "" when there is none.
std::string QueryVersionString(const std::string& path, const std::string& key);

// Longest file path the narrow system calls take, and longest version value.
constexpr std::size_t kMaxPathLength = 259;
constexpr std::size_t kMaxVersionValueLength = Platform::kMaxVersionStringLength;
