// Start-up checks for other mods and graphics injectors that clash with the
// editor overlay or the bow handling.
#pragma once

#include <string>

class ConfigSystem;
class FileSystem;

// True when folder + name can be opened for reading.
bool FileExists(const FileSystem& fs, const std::string& name, bool inGameFolder);

// Looks for the known files, changes settings in memory around what it finds
// and logs each finding. One combination shows the swap-chain error box and
// ends the process.
void CompatibilityCheck();
void CompatibilityCheck(const FileSystem& fs, ConfigSystem& config);
