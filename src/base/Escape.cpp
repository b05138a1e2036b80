/*
 * Rewrites control bytes as visible hex codes through one shared helper, in a bytewise form and a
 * UTF-8-aware form. Both build a new string in a single pass and leave a backslash as it is, so
 * the result is for reading and cannot be decoded back unambiguously.
 */
#include "base/Escape.h"

#include <cstddef>
#include <cstdio>

void AppendByteEscape(std::string& out, unsigned char byte)
{
    char code[8];
    std::snprintf(code, sizeof(code), "\\x%02X", byte);
    out += code;
}

namespace
{
    bool IsControlByte(unsigned char c) { return c < 0x20 || c == 0x7F; }
}

std::string EscapeControlBytes(const std::string& text)
{
    std::string out;
    for (unsigned char c : text)
    {
        if (IsControlByte(c))
            AppendByteEscape(out, c);
        else
            out += static_cast<char>(c);
    }
    return out;
}

std::string EscapeControlBytesUtf8(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    // The bounds test comes first, so a sequence cut off by the end of the text fails here, and
    // the bytes[i + 1] reads below run only after this has passed.
    auto continuation = [&](std::size_t at) { return at < size && (bytes[at] & 0xC0) == 0x80; };
    for (std::size_t i = 0; i < size;)
    {
        const unsigned char c = bytes[i];
        if (c < 0x80)
        {
            if (IsControlByte(c))
                AppendByteEscape(out, c);
            else
                out += static_cast<char>(c);
            ++i;
            continue;
        }
        // The length of a well-formed UTF-8 sequence starting here, 0 when
        // it is none (stray, overlong or surrogate bytes, past U+10FFFF).
        std::size_t length = 0;
        if (c >= 0xC2 && c <= 0xDF && continuation(i + 1))
            length = 2;
        else if (c >= 0xE0 && c <= 0xEF && continuation(i + 1) && continuation(i + 2) &&
                 !(c == 0xE0 && bytes[i + 1] < 0xA0) && !(c == 0xED && bytes[i + 1] >= 0xA0))
            length = 3;
        else if (c >= 0xF0 && c <= 0xF4 && continuation(i + 1) && continuation(i + 2) && continuation(i + 3) &&
                 !(c == 0xF0 && bytes[i + 1] < 0x90) && !(c == 0xF4 && bytes[i + 1] >= 0x90))
            length = 4;
        // The C1 controls U+0080 to U+009F are controls as well.
        const bool control = length == 2 && c == 0xC2 && bytes[i + 1] < 0xA0;
        // A malformed lead uses up one byte only, so the next is judged afresh: C3 41 gives
        // "\xC3A", keeping the letter. A C1 control uses up both: C2 85 gives "\xC2\x85".
        if (length == 0 || control)
        {
            for (std::size_t k = 0; k < (length ? length : 1); ++k)
                AppendByteEscape(out, bytes[i + k]);
            i += length ? length : 1;
            continue;
        }
        out.append(text, i, length);
        i += length;
    }
    return out;
}
