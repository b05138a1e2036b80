// What the INI reader, writer, merge and read-back check share beyond the
// public Ini.h: the key line's form, the line joint, the escaped equals sign,
// and the reader's walk over text already in memory.
#pragma once

#include "config/Ini.h"

#include <cstddef>
#include <string>
#include <vector>

// Largest settings file the reader reads, 16 MiB: the shipped file is about
// 40 KB, and a larger file is refused before any of it is read into memory
// (IniTooLargeText says so).
inline constexpr std::size_t kIniMaxFileSize = 16u * 1024u * 1024u;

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
