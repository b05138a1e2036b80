// Text shown in a message, a log line or a terminal with its control bytes
// written out, so that nothing of it is cut (a zero byte) or acted on (an
// escape sequence, a line break).
#pragma once

#include <string>

// One byte as "\xNN", two upper-case hex digits, appended to `out`.
void AppendByteEscape(std::string& out, unsigned char byte);

// Every byte below 0x20 and 0x7F as \xNN; every other byte as it is.
std::string EscapeControlBytes(const std::string& text);

// The same for text meant to be UTF-8: also every byte of what is no
// well-formed UTF-8 sequence (a stray, overlong or surrogate sequence, one
// past U+10FFFF) and both bytes of a C1 control (U+0080 to U+009F) as \xNN.
std::string EscapeControlBytesUtf8(const std::string& text);
