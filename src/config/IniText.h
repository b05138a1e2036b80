// What the INI reader, writer, merge and read-back check share beyond the
// public Ini.h: the key line's form, the line joint, the escaped equals sign,
// and the reader's walk over text already in memory.
#pragma once

#include "config/Ini.h"

#include <cstddef>
#include <string>
#include <vector>

// Largest settings file the reader reads: the largest length the C library's
// ftell could report on Windows, which bounded the reader before it read
// through the platform layer. A tighter limit for settings files goes here.
inline constexpr std::size_t kIniMaxFileSize = 0x7FFFFFFF;

// Every "\=" replaced: by two blanks (so an escaped equals sign keeps its
// position but is not found) or by "=" (unescaping a key).
std::string ReplaceIniEscapedEquals(const std::string& text, const char* with);

// "key=value" with every "=" in the key escaped and the value trimmed.
std::string IniKeyLine(const std::string& key, const std::string& value);

// The lines with "\r\n" between them, nothing after the last.
std::string JoinIniLines(const std::vector<std::string>& lines);

// The reader's walk over a file's bytes, into `document` (which it merges
// into) and, with `keptLines`, the raw lines the merge needs.
void ReadIniText(const std::string& bytes, IniDocument& document, std::vector<std::string>* keptLines);
