// Portable VS_VERSIONINFO reader. A node is
//   u16 wLength (bytes, children included), u16 wValueLength (UTF-16 units
//   for text nodes, bytes for binary ones), u16 wType (1 text, 0 binary),
//   the key as NUL-terminated UTF-16, padding to 32 bits, the value, padding
//   to 32 bits, the children;
// alignment counts from the start of the block.
#include "platform/VersionResource.h"

#include <algorithm>
#include <cstdio>

#include <cstring>
#include <vector>

#include "platform/Platform.h"

namespace Platform
{
    namespace
    {
        constexpr std::size_t kNodeHeaderSize = 6;
        constexpr std::size_t kMinNodeSize = kNodeHeaderSize + 2;  // header and an empty key
        // The tag is the four bytes of kTag followed by the raw block's length as a little-endian
        // u32. BuildNarrowVersion writes it and QueryNarrowVersion checks both halves before it
        // uses the text area behind them.
        constexpr std::size_t kTagSize = 8;
        constexpr std::uint8_t kTag[4] = {'L', 'V', 'N', 'A'};

        // Assembling bytes one by one works at odd addresses and on a host of either byte order.
        // There is no bounds check here, so the caller must have made sure the bytes exist.
        std::uint16_t Read16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
        std::uint32_t Read32(const std::uint8_t* p)
        {
            return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                   (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
        }
        void Write32(std::uint8_t* p, std::uint32_t v)
        {
            for (int i = 0; i < 4; ++i)
                p[i] = static_cast<std::uint8_t>(v >> (8 * i));
        }
        // Rounds up to a multiple of 4: 38 becomes 40, 40 stays 40. It is applied to offsets from
        // the block's start, so a node must be read with the block's own base pointer, not with a
        // pointer to the node.
        std::size_t Align4(std::size_t v) { return (v + 3) & ~static_cast<std::size_t>(3); }

        // All positions are offsets from the start of the block, and `end` is exclusive.
        // childrenStart may lie beyond `end`, which means there are no children; valueOffset never
        // does.
        struct Node
        {
            std::size_t end = 0;
            std::size_t keyOffset = 0;
            std::size_t keyUnits = 0;
            std::size_t valueOffset = 0;
            std::uint32_t valueLength = 0;  // units (text) or bytes (binary)
            bool text = false;
            std::size_t childrenStart = 0;
        };

        // Reads the node at `start`, which must lie wholly inside [start, limit).
        // The root's value is always binary (the fixed file information).
        bool ReadNode(const std::uint8_t* b, std::size_t start, std::size_t limit, bool root, Node& n)
        {
            // Comparing before subtracting keeps limit - start from wrapping around.
            if (start > limit || limit - start < kNodeHeaderSize)
                return false;
            const std::size_t length = Read16(b + start);
            const std::uint16_t valueLength = Read16(b + start + 2);
            const std::uint16_t type = Read16(b + start + 4);
            // The minimum size guarantees that a walk over siblings moves forward, so a node of
            // length 0 cannot hold it in place.
            if (length < kMinNodeSize || length > limit - start)
                return false;
            n.end = start + length;

            std::size_t p = start + kNodeHeaderSize;
            n.keyOffset = p;
            for (;;)
            {
                // p moves by 2 only after two bytes were seen to remain, so it never passes n.end
                // and this difference cannot wrap.
                if (n.end - p < 2)
                    return false;  // key without terminator
                if (Read16(b + p) == 0)
                    break;
                p += 2;
            }
            n.keyUnits = (p - n.keyOffset) / 2;

            // For a root whose key has 15 units, the key starts at 6, its terminator is at 36, and
            // the value starts at Align4(38) = 40.
            const std::size_t value = Align4(p + 2);
            n.text = !root && type == 1;
            // Text length is taken as units first. If a tool stored 12 for six units (12 bytes)
            // that end the node, stored is 24 and room is 12, so the length is cut to 6 units.
            const std::size_t stored = n.text ? 2u * valueLength : valueLength;
            // A node may end right after its key, before the aligned value position; room is then
            // 0 instead of a wrapped difference.
            const std::size_t room = value < n.end ? n.end - value : 0;
            if (n.text)
            {
                // Some tools count text in bytes; the text ends at its NUL or
                // its node, whichever comes first.
                n.valueLength = static_cast<std::uint32_t>((stored < room ? stored : room) / 2);
            }
            else
            {
                // A binary value is refused rather than shortened, so whoever receives valueLength
                // can read that many bytes from valueOffset.
                if (stored > room)
                    return false;
                n.valueLength = valueLength;
            }
            n.valueOffset = value < n.end ? value : n.end;
            // This uses the uncut length, so text whose length had to be cut puts childrenStart at
            // or past the node's end and the node shows no children.
            n.childrenStart = Align4(value + stored);
            return true;
        }

        char FoldAscii(std::uint32_t c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c); }

        bool KeyEquals(const std::uint8_t* b, const Node& n, const char* key, std::size_t keyLength)
        {
            // Lengths must agree first, so "String" does not match "StringFileInfo".
            if (n.keyUnits != keyLength)
                return false;
            for (std::size_t i = 0; i < keyLength; ++i)
            {
                const std::uint32_t unit = Read16(b + n.keyOffset + 2 * i);
                const std::uint32_t c = static_cast<unsigned char>(key[i]);
                // Letter case is ignored for ASCII only. Without the 0x7F test, unit 0x161 would
                // be cut to 0x61 when folded and match 'a'.
                if (unit != c && (unit > 0x7F || FoldAscii(unit) != FoldAscii(c)))
                    return false;
            }
            return true;
        }

        // Calls fn(child) for each child in order; stops (returning false) at
        // the first child that does not fit, or when fn returns true (returning true).
        template <typename Fn>
        bool ForEachChild(const std::uint8_t* b, const Node& parent, Fn&& fn)
        {
            std::size_t q = parent.childrenStart;
            // Fewer than six bytes left cannot hold a header; they count as padding and end the
            // list without an error.
            while (q < parent.end && parent.end - q >= kNodeHeaderSize)
            {
                Node child;
                if (!ReadNode(b, q, parent.end, false, child))
                    return false;
                if (fn(child))
                    return true;
                q = Align4(child.end);
            }
            return false;
        }

        std::string Narrow(const std::uint8_t* b, std::size_t size, std::size_t offset, std::size_t units)
        {
            std::string out;
            // Dividing the remaining bytes avoids the overflow that doubling `units` could cause.
            // A range that does not fit gives an empty string, not a partial one.
            if (offset > size || units > (size - offset) / 2)
                return out;
            for (std::size_t i = 0; i < units; ++i)
            {
                const std::uint32_t unit = Read16(b + offset + 2 * i);
                if (unit == 0)
                    break;
                // Units below 0x100 keep their value as a single byte; no system code page is
                // involved. The result never has more bytes than the input had units.
                if (unit < 0x100)
                {
                    out.push_back(static_cast<char>(unit));
                    continue;
                }
                out.push_back('?');
                // The units D83D DE00 0041 give "?A". A high surrogate without its partner gives
                // one '?' and the next unit is handled on its own.
                if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units)
                {
                    const std::uint32_t next = Read16(b + offset + 2 * (i + 1));
                    if (next >= 0xDC00 && next <= 0xDFFF)
                        ++i;  // one character, one '?'
                }
            }
            return out;
        }

        // Writes every text value of the tree in [raw, raw + R) to area + its
        // offset (the area has R + 1 bytes). A node that does not fit ends its
        // siblings as it ends a lookup, so every value a lookup can find is
        // converted. Each node lies strictly inside its parent, so the walk
        // visits at most R / 8 nodes, however deep they nest.
        void ConvertTexts(const std::uint8_t* raw, std::size_t rawLength, std::uint8_t* area)
        {
            Node root;
            if (!ReadNode(raw, 0, rawLength, true, root))
                return;
            // An explicit stack keeps deeply nested nodes from using up the call stack.
            std::vector<Node> pending{root};
            while (!pending.empty())
            {
                // The node is copied because the push_back below may move the vector's storage
                // while its children are still being walked.
                const Node node = pending.back();
                pending.pop_back();
                if (node.text)
                {
                    const std::string text = Narrow(raw, rawLength, node.valueOffset, node.valueLength);
                    // The terminator's index may equal rawLength, as for an empty value at the
                    // very end of the block; that is why the area has one byte more than the raw
                    // data.
                    if (node.valueOffset + text.size() <= rawLength)
                    {
                        std::memcpy(area + node.valueOffset, text.data(), text.size());
                        area[node.valueOffset + text.size()] = 0;
                    }
                }
                ForEachChild(raw, node, [&](const Node& child) {
                    pending.push_back(child);
                    // Returning false asks ForEachChild to go on to the next sibling.
                    return false;
                });
            }
        }
    }

    // Descends one path part per turn of the loop, so "\\StringFileInfo\\040904B0\\ProductVersion"
    // takes three. The resulting offset counts from `block`, and `out` is left untouched on
    // failure.
    bool FindVersionValue(const std::uint8_t* block, std::size_t size, const char* subBlock, VersionValue& out)
    {
        if (!block || !subBlock)
            return false;
        Node node;
        if (!ReadNode(block, 0, size, true, node))
            return false;

        bool atRoot = true;
        const char* p = subBlock;
        for (;;)
        {
            // Repeated and trailing separators are skipped, so both "\\" and an empty path stay at
            // the root.
            while (*p == '\\')
                ++p;
            if (*p == 0)
                break;
            const char* end = p;
            while (*end != 0 && *end != '\\')
                ++end;
            Node found;
            const bool ok = ForEachChild(block, node, [&](const Node& child) {
                // The first child with a matching key is final: if a later part is not found below
                // it, a sibling with the same key is not tried.
                if (!KeyEquals(block, child, p, static_cast<std::size_t>(end - p)))
                    return false;
                found = child;
                return true;
            });
            if (!ok)
                return false;
            node = found;
            atRoot = false;
            p = end;
        }

        if (atRoot)
        {
            // The length test comes first because it also guarantees the bytes that Read32 needs
            // for the signature.
            if (node.valueLength < sizeof(FixedFileInfo) || Read32(block + node.valueOffset) != kFixedFileInfoSignature)
                return false;
            out = {node.valueOffset, static_cast<std::uint32_t>(sizeof(FixedFileInfo)), false};
            return true;
        }
        out = {node.valueOffset, node.valueLength, node.text};
        return true;
    }

    bool ReadFixedFileInfo(const std::uint8_t* block, std::size_t size, FixedFileInfo& out)
    {
        VersionValue value;
        if (!FindVersionValue(block, size, "\\", value))
            return false;
        // Reading each field through Read32 gives values in the host's byte order. The array is
        // copied over the structure as a whole, so the structure's fields must keep the stored
        // order and 32-bit width.
        std::uint32_t fields[13];
        for (std::size_t i = 0; i < 13; ++i)
            fields[i] = Read32(block + value.offset + 4 * i);
        std::memcpy(&out, fields, sizeof(out));
        return true;
    }

    std::string NarrowVersionText(const std::uint8_t* block, std::size_t size, const VersionValue& value)
    {
        if (!block || !value.text)
            return {};
        return Narrow(block, size, value.offset, value.length);
    }

    std::size_t NarrowVersionSize(const std::uint8_t* raw, std::size_t rawSize)
    {
        if (!raw || rawSize < kMinNodeSize)
            return 0;
        const std::size_t length = Read16(raw);
        if (length < kMinNodeSize || length > rawSize)
            return 0;
        // The layout is the raw block, padding, the tag and the text area. A raw length of 90
        // needs 92 + 8 + 91 = 191 bytes. Bytes after the root node's own length are not counted.
        return Align4(length) + kTagSize + length + 1;
    }

    bool BuildNarrowVersion(const std::uint8_t* raw, std::size_t rawSize, std::uint8_t* out, std::size_t outSize)
    {
        const std::size_t need = NarrowVersionSize(raw, rawSize);
        if (need == 0 || !out || need > outSize)
            return false;
        const std::size_t length = Read16(raw);
        const std::size_t tag = Align4(length);
        // Clearing everything first leaves zeros in the padding and in each part of the text area
        // that receives no text.
        std::memset(out, 0, outSize);
        std::memcpy(out, raw, length);
        std::memcpy(out + tag, kTag, sizeof(kTag));
        Write32(out + tag + 4, static_cast<std::uint32_t>(length));
        // Each text is stored at the same offset in the area as its value has in the raw copy, so
        // a query finds it without an index.
        ConvertTexts(out, length, out + tag + kTagSize);
        return true;
    }

    bool QueryNarrowVersion(const std::uint8_t* narrowBlock, std::size_t size, const char* subBlock,
                            const void** value, std::uint32_t* length)
    {
        // The outputs are cleared before the first check, so every failure leaves null and 0
        // behind.
        if (value)
            *value = nullptr;
        if (length)
            *length = 0;
        if (!narrowBlock || size < kMinNodeSize)
            return false;
        const std::size_t rawLength = Read16(narrowBlock);
        if (rawLength < kMinNodeSize)
            return false;
        const std::size_t tag = Align4(rawLength);
        if (size < tag + kTagSize || size - (tag + kTagSize) < rawLength + 1)
            return false;
        if (std::memcmp(narrowBlock + tag, kTag, sizeof(kTag)) != 0 || Read32(narrowBlock + tag + 4) != rawLength)
            return false;

        VersionValue found;
        // The search is limited to rawLength, so the tag and the text area are never read as
        // nodes.
        if (!FindVersionValue(narrowBlock, rawLength, subBlock, found))
            return false;
        if (!found.text)
        {
            // Binary values are handed out from the raw copy itself, so the pointer lasts only as
            // long as the caller's block.
            if (value)
                *value = narrowBlock + found.offset;
            if (length)
                *length = found.length;
            return true;
        }

        // The area was filled when the block was built; make sure it holds
        // this very text before handing it out.
        const std::uint8_t* area = narrowBlock + tag + kTagSize;
        const std::string text = Narrow(narrowBlock, rawLength, found.offset, found.length);
        if (found.offset + text.size() > rawLength || std::memcmp(area + found.offset, text.data(), text.size()) != 0 ||
            area[found.offset + text.size()] != 0)
            return false;
        if (value)
            *value = area + found.offset;
        // "1.2" reports 4, terminator included. A value stored with no units reports 0, though its
        // pointer still leads to a NUL; one holding just a NUL reports 1.
        if (length)
            *length = found.length == 0 ? 0 : static_cast<std::uint32_t>(text.size() + 1);
        return true;
    }
}

namespace Platform
{
    VersionStringResult ReadVersionString(const VersionLookup& lookup, const std::string& key, std::string& out)
    {
        out.clear();
        const std::uint8_t* data = nullptr;
        std::uint32_t length = 0;
        if (key == "ProductVersion")
        {
            // The fixed information's product version, not the string table.
            if (!lookup.Binary("\\", data, length) || !data || length == 0)
                return VersionStringResult::Missing;
            FixedFileInfo fixed{};
            std::memcpy(&fixed, data, std::min<std::size_t>(sizeof(fixed), length));
            char text[64];
            std::snprintf(text, sizeof(text), "%u.%u.%u.%u", fixed.productVersionMS >> 16,
                          fixed.productVersionMS & 0xFFFF, fixed.productVersionLS >> 16,
                          fixed.productVersionLS & 0xFFFF);
            out = text;
            return VersionStringResult::Found;
        }

        char table[16] = "040904B0";
        if (lookup.Binary("\\VarFileInfo\\Translation", data, length) && data && length == 4)
            std::snprintf(table, sizeof(table), "%04X%04X", static_cast<unsigned>(data[0] | (data[1] << 8)),
                          static_cast<unsigned>(data[2] | (data[3] << 8)));
        std::string text;
        if (!lookup.Text(("\\StringFileInfo\\" + std::string(table) + "\\" + key).c_str(), text) &&
            !lookup.Text(("\\StringFileInfo\\00000000\\" + key).c_str(), text))
            return VersionStringResult::Missing;
        if (text.size() > kMaxVersionStringLength)
            return VersionStringResult::TooLong;
        out = std::move(text);
        return VersionStringResult::Found;
    }

    namespace
    {
        class RawLookup final : public VersionLookup
        {
        public:
            RawLookup(const std::uint8_t* block, std::size_t size) : m_Block(block), m_Size(size) {}
            bool Binary(const char* subBlock, const std::uint8_t*& data, std::uint32_t& length) const override
            {
                VersionValue value;
                if (!FindVersionValue(m_Block, m_Size, subBlock, value) || value.text)
                    return false;
                data = m_Block + value.offset;
                length = value.length;
                return true;
            }
            bool Text(const char* subBlock, std::string& text) const override
            {
                VersionValue value;
                if (!FindVersionValue(m_Block, m_Size, subBlock, value) || !value.text)
                    return false;
                text = NarrowVersionText(m_Block, m_Size, value);
                return true;
            }

        private:
            const std::uint8_t* m_Block;
            std::size_t m_Size;
        };

        class InfoLookup final : public VersionLookup
        {
        public:
            explicit InfoLookup(const std::vector<std::uint8_t>& block) : m_Block(block) {}
            bool Binary(const char* subBlock, const std::uint8_t*& data, std::uint32_t& length) const override
            {
                const void* value = nullptr;
                if (!VersionQuery(m_Block, subBlock, &value, &length) || !value)
                    return false;
                data = static_cast<const std::uint8_t*>(value);
                return true;
            }
            bool Text(const char* subBlock, std::string& text) const override
            {
                const void* value = nullptr;
                std::uint32_t length = 0;
                if (!VersionQuery(m_Block, subBlock, &value, &length) || !value)
                    return false;
                const char* chars = static_cast<const char*>(value);
                text.assign(chars, strnlen(chars, length));
                return true;
            }

        private:
            const std::vector<std::uint8_t>& m_Block;
        };
    }

    VersionStringResult ReadRawVersionString(const std::uint8_t* block, std::size_t size, const std::string& key,
                                             std::string& out)
    {
        return ReadVersionString(RawLookup(block, size), key, out);
    }

    VersionStringResult ReadVersionInfoString(const std::vector<std::uint8_t>& block, const std::string& key,
                                              std::string& out)
    {
        return ReadVersionString(InfoLookup(block), key, out);
    }
}
