// The version-resource reader: lookups in blocks built here node by node
// (text conversion, key matching, malformed lengths, every truncation), and
// the platform's narrow version functions on the fixture DLLs. Blocks are held
// in vectors of exactly their size so that a read past them shows up under
// valgrind or a sanitizer.
#include "ByteWriter.h"
#include "platform/Platform.h"
#include "platform/VersionResource.h"
#include "PeFixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace
{
    using namespace ByteWriter;
    namespace fs = std::filesystem;
    using Bytes = std::vector<std::uint8_t>;

    // Reads two bytes as a little-endian number: 0xE4, 0x04 gives 0x04E4. There is no bounds
    // check, so the caller must know that `at + 1` lies inside the vector.
    std::uint16_t Get16(const Bytes& b, std::size_t at) { return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8)); }
    // Takes a bare pointer and goes byte by byte, so a value at any alignment can be read. The
    // caller guarantees four readable bytes.
    std::uint32_t Get32(const void* p)
    {
        const auto* b = static_cast<const std::uint8_t*>(p);
        // The top byte is widened to unsigned before the shift. As an int, a byte such as the 0xFE
        // of 0xFEEF04BD would not fit once moved up by 24 bits.
        return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
    }

    // ---- building blocks ----------------------------------------------------

    struct VNode
    {
        // One node of the version tree before it is serialized. `valueLength` is kept apart from
        // `value` because Emit writes it unchecked, which lets a test store a length that
        // disagrees with the bytes. It counts 16-bit units when `type` is 1 (text) and bytes when
        // `type` is 0 (binary).
        std::u16string key;
        std::uint16_t type = 1;
        Bytes value;
        std::uint16_t valueLength = 0;
        std::vector<VNode> children;
    };

    // An inner node without a value of its own. It is typed as text, and NarrowStrings expects a
    // lookup that ends on such a node to succeed as an empty text.
    VNode Group(std::u16string key, std::vector<VNode> children) { return {std::move(key), 1, {}, 0, std::move(children)}; }
    VNode Binary(std::u16string key, Bytes value)
    {
        // The size has to be taken before the move. The braces below are evaluated left to right,
        // so by the time the length member is initialized `value` has already been emptied.
        const auto length = static_cast<std::uint16_t>(value.size());
        return {std::move(key), 0, std::move(value), length, {}};
    }
    // A text value of `text` followed by `terminators` NULs, stored with this
    // wValueLength (by default the units written).
    VNode Text(std::u16string key, std::u16string text, int terminators = 1, int valueLength = -1)
    {
        // Starts with an empty value and length 0; both are filled in below once the terminators
        // have been added to the text.
        VNode n{std::move(key), 1, {}, 0, {}};
        for (int i = 0; i < terminators; ++i)
            text.push_back(u'\0');
        for (char16_t c : text)
        {
            // Low byte first, so each UTF-16 unit lands in the value as it would in a
            // little-endian file.
            n.value.push_back(static_cast<std::uint8_t>(c));
            n.value.push_back(static_cast<std::uint8_t>(c >> 8));
        }
        // The default counts the terminators just added: "Test Product" has 12 characters and one
        // NUL, so 13 is stored. An explicit length is stored as given, which is how ByteCounted
        // claims 4 units while holding 2.
        n.valueLength = static_cast<std::uint16_t>(valueLength < 0 ? static_cast<int>(text.size()) : valueLength);
        return n;
    }

    // Pads to a multiple of four counted from the start of the vector, so the offsets are right
    // only if the block itself starts at offset 0 of `out`.
    void Pad4(Bytes& out)
    {
        while (out.size() % 4 != 0)
            out.push_back(0);
    }

    // Appends the node and its children depth first. A Latin node with "Café" shows the layout: 6
    // header bytes and 12 key bytes make 18, padding brings the value to offset 20, and its 10
    // bytes end the node at 30. The stored length is therefore 30, and a following sibling starts
    // at 32. Padding between children counts toward the parent, but padding after a node's end is
    // not part of that node.
    void Emit(const VNode& n, Bytes& out)
    {
        const std::size_t start = out.size();
        // Leaves room for the three 16-bit header fields. They are filled in last, because the
        // total length is known only once the children have been written.
        out.resize(start + 6);
        for (char16_t c : n.key)
        {
            out.push_back(static_cast<std::uint8_t>(c));
            out.push_back(static_cast<std::uint8_t>(c >> 8));
        }
        out.push_back(0);
        out.push_back(0);
        Pad4(out);
        out.insert(out.end(), n.value.begin(), n.value.end());
        for (const VNode& child : n.children)
        {
            // Padding goes in front of the child, not behind it, so the last child leaves none at
            // the end of the block.
            Pad4(out);
            Emit(child, out);
        }
        // `start` is an offset rather than a pointer because the recursive calls grow the vector
        // and may move its storage. The length has 16 bits, so a tree built here must stay below
        // 64 KiB.
        Put16(out, start, static_cast<std::uint16_t>(out.size() - start));
        Put16(out, start + 2, n.valueLength);
        Put16(out, start + 4, n.type);
    }

    constexpr std::uint32_t kProductMS = 0x00010002;  // 1.2
    constexpr std::uint32_t kProductLS = 0x00030004;  // .3.4

    Bytes FixedInfo()
    {
        const std::uint32_t fields[13] = {0xFEEF04BD, 0x00010000, 0x00050006, 0x00070008, kProductMS, kProductLS,
                                          0x3F,       0,          0x40004,    2,          0,          0,
                                          0};
        Bytes b(52);
        for (std::size_t i = 0; i < 13; ++i)
            for (std::size_t j = 0; j < 4; ++j)
                b[4 * i + j] = static_cast<std::uint8_t>(fields[i] >> (8 * j));
        return b;
    }

    // The block most tests start from. The root's key ends at byte 38, so the fixed info occupies
    // bytes 40 to 91 and StringFileInfo starts at 92; MalformedBlocks relies on the 40. The
    // strings after ProductVersion each hold one conversion or length edge case. In Lone the
    // literal is split so that the hex escape does not take in the "b", and in Embedded the
    // explicit size 5 keeps the text behind the inner NUL.
    Bytes StandardBlock()
    {
        VNode root{u"VS_VERSION_INFO", 0, FixedInfo(), 52, {}};
        root.children = {
            Group(u"StringFileInfo",
                  {Group(u"040904B0",
                         {
                             Text(u"ProductName", u"Test Product"),
                             Text(u"ProductVersion", u"1.2.3.4"),
                             Text(u"Empty", u"", 0),
                             Text(u"Latin", u"Caf\u00E9"),
                             Text(u"Wide", u"A\u4E2DB"),
                             Text(u"Emoji", u"x\U0001F600y"),
                             Text(u"Lone", u"a\xD800" u"b"),
                             Text(u"Unterminated", u"abc", 0),
                             Text(u"Embedded", std::u16string(u"ab\0cd", 5)),
                             Text(u"ByteCounted", u"ab", 0, 4),  // 4 bytes, counted as if units
                         }),
                   Group(u"040704E4", {Text(u"ProductName", u"Deutsch")})}),
            Group(u"VarFileInfo", {Binary(u"Translation", {0x09, 0x04, 0xB0, 0x04, 0x07, 0x04, 0xE4, 0x04})}),
        };
        Bytes out;
        Emit(root, out);
        return out;
    }

    // Start of the first node whose key is `key`.
    std::size_t NodeAt(const Bytes& block, const std::u16string& key)
    {
        Bytes pattern;
        // Including the terminator in the pattern keeps a key from matching a longer one that
        // merely begins with it. A key that is the tail of an earlier key or text would still
        // match there, so choose keys for which that cannot happen.
        for (char16_t c : key + u'\0')
        {
            pattern.push_back(static_cast<std::uint8_t>(c));
            pattern.push_back(static_cast<std::uint8_t>(c >> 8));
        }
        // The key follows the 6-byte header, so the search starts at 6 and the node begins 6 bytes
        // before the match. Keys lie at even offsets, hence the step of 2. For ProductName this
        // finds the one in table 040904B0, which is written before the German table.
        for (std::size_t i = 6; i + pattern.size() <= block.size(); i += 2)
            if (std::memcmp(&block[i], pattern.data(), pattern.size()) == 0)
                return i - 6;
        // This marks the test as failed but does not stop it; the caller goes on with offset 0,
        // the root.
        ADD_FAILURE() << "no node with that key";
        return 0;
    }

    // Asks for the size first and then builds into a buffer of exactly that size. Values returned
    // by Query point into this buffer, so the vector has to outlive them and must not be resized.
    Bytes Narrow(const Bytes& raw)
    {
        Bytes out(Platform::NarrowVersionSize(raw.data(), raw.size()));
        EXPECT_FALSE(out.empty());
        EXPECT_TRUE(Platform::BuildNarrowVersion(raw.data(), raw.size(), out.data(), out.size()));
        return out;
    }

    bool Query(const Bytes& narrow, const char* subBlock, const void** value, std::uint32_t* length)
    {
        return Platform::QueryNarrowVersion(narrow.data(), narrow.size(), subBlock, value, length);
    }

    // ---- lookups in built blocks ------------------------------------------

    TEST(VersionResourceBlock, NarrowStrings)
    {
        // Lengths count converted characters, not stored units. Emoji is stored as four units
        // before its NUL, but the pair becomes one "?", giving three characters and a terminator:
        // 4. Latin gives 4 + 1 = 5. Empty and the bare group report 0 yet must still hand out a
        // pointer to an empty string.
        const struct
        {
            const char* subBlock;
            const char* text;
            std::uint32_t length;  // characters with the terminator
        } cases[] = {
            {"\\StringFileInfo\\040904B0\\ProductName", "Test Product", 13},
            {"\\StringFileInfo\\040904B0\\ProductVersion", "1.2.3.4", 8},
            {"\\StringFileInfo\\040704E4\\ProductName", "Deutsch", 8},
            {"\\StringFileInfo\\040904B0\\Empty", "", 0},         // stored with length 0
            {"\\StringFileInfo\\040904B0\\Latin", "Caf\xE9", 5},  // Latin-1 kept
            {"\\StringFileInfo\\040904B0\\Wide", "A?B", 4},
            {"\\StringFileInfo\\040904B0\\Emoji", "x?y", 4},       // a surrogate pair is one character
            {"\\StringFileInfo\\040904B0\\Lone", "a?b", 4},        // an unpaired surrogate too
            {"\\StringFileInfo\\040904B0\\Unterminated", "abc", 4},
            {"\\StringFileInfo\\040904B0\\Embedded", "ab", 3},     // text ends at the first NUL
            {"\\StringFileInfo\\040904B0\\ByteCounted", "ab", 3},  // length in bytes, clipped to the node
            // Keys match without regard to ASCII case; empty parts of the path are skipped.
            {"\\stringfileinfo\\040904b0\\PRODUCTNAME", "Test Product", 13},
            {"StringFileInfo\\040904B0\\ProductName", "Test Product", 13},
            {"\\\\StringFileInfo\\\\040904B0\\ProductName\\", "Test Product", 13},
            {"\\StringFileInfo", "", 0},  // a group: found, no value
        };
        const Bytes raw = StandardBlock();
        const Bytes narrow = Narrow(raw);
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.subBlock);
            const void* value = nullptr;
            // A start value that no case expects, so a length of 0 passes only if the query really
            // wrote it.
            std::uint32_t length = 99;
            ASSERT_TRUE(Query(narrow, c.subBlock, &value, &length));
            ASSERT_NE(value, nullptr);
            EXPECT_STREQ(static_cast<const char*>(value), c.text);
            EXPECT_EQ(length, c.length);

            // The same path is looked up in the raw block and converted on its own. Both routes
            // have to give the same text, so a change to one conversion that misses the other
            // fails here.
            Platform::VersionValue found;
            ASSERT_TRUE(Platform::FindVersionValue(raw.data(), raw.size(), c.subBlock, found));
            EXPECT_TRUE(found.text);
            EXPECT_EQ(Platform::NarrowVersionText(raw.data(), raw.size(), found), c.text);
        }
    }

    TEST(VersionResourceBlock, BinaryValues)
    {
        const Bytes raw = StandardBlock();
        const Bytes narrow = Narrow(raw);
        // A lone backslash and an empty path both name the root, whose value is the fixed info.
        for (const char* root : {"\\", ""})
        {
            SCOPED_TRACE(root);
            const void* value = nullptr;
            std::uint32_t length = 0;
            ASSERT_TRUE(Query(narrow, root, &value, &length));
            EXPECT_EQ(length, 52u);
            EXPECT_EQ(Get32(value), 0xFEEF04BDu);
            EXPECT_EQ(Get32(static_cast<const std::uint8_t*>(value) + 16), kProductMS);
            EXPECT_EQ(Get32(static_cast<const std::uint8_t*>(value) + 20), kProductLS);
        }
        const void* value = nullptr;
        std::uint32_t length = 0;
        ASSERT_TRUE(Query(narrow, "\\VarFileInfo\\Translation", &value, &length));
        ASSERT_EQ(length, 8u);
        // The stored bytes 09 04 B0 04 read as one little-endian number give 0x04B00409: the
        // language 0x0409 in the low half and the code page 0x04B0 in the high half. The string
        // table key spells the same pair the other way round, as 040904B0.
        EXPECT_EQ(Get32(value), 0x04B00409u);
        EXPECT_EQ(Get32(static_cast<const std::uint8_t*>(value) + 4), 0x04E40407u);

        Platform::FixedFileInfo info{};
        ASSERT_TRUE(Platform::ReadFixedFileInfo(raw.data(), raw.size(), info));
        EXPECT_EQ(info.signature, Platform::kFixedFileInfoSignature);
        EXPECT_EQ(info.fileVersionMS, 0x00050006u);
        EXPECT_EQ(info.fileVersionLS, 0x00070008u);
        EXPECT_EQ(info.productVersionMS, kProductMS);
        EXPECT_EQ(info.productVersionLS, kProductLS);
        EXPECT_EQ(info.fileOS, 0x40004u);
    }

    TEST(VersionResourceBlock, MissingSubBlocks)
    {
        // Twenty parts deep, though the second one already has no match, since StringFileInfo
        // holds no child of that name.
        std::string deep;
        for (int i = 0; i < 20; ++i)
            deep += "\\StringFileInfo";
        // The near misses matter most: a key one character short, one character long, and a path
        // that goes on below a leaf must all fail. ProductVersion exists in the English table but
        // not in the German one, so the search must not slip into a neighbouring table.
        const char* const cases[] = {
            "\\StringFileInfo\\04090000\\ProductName",
            "\\StringFileInfo\\040904B0\\Missing",
            "\\StringFileInfo\\040904B0\\ProductNam",
            "\\StringFileInfo\\040904B0\\ProductNameX",
            "\\StringFileInfo\\040904B0\\ProductName\\More",
            "\\StringFileInfo\\040704E4\\ProductVersion",
            "\\VarFileInfo\\Translation\\More",
            "\\Nope",
            deep.c_str(),
            nullptr,
        };
        const Bytes raw = StandardBlock();
        const Bytes narrow = Narrow(raw);
        for (const char* c : cases)
        {
            SCOPED_TRACE(c ? c : "(null)");
            // Both outputs start with values that a failed query has to overwrite. Callers can
            // then rely on null and 0 after a failure instead of seeing leftovers.
            const void* value = &raw;
            std::uint32_t length = 5;
            EXPECT_FALSE(Query(narrow, c, &value, &length));
            EXPECT_EQ(value, nullptr);
            EXPECT_EQ(length, 0u);
            Platform::VersionValue found;
            EXPECT_FALSE(Platform::FindVersionValue(raw.data(), raw.size(), c, found));
        }
    }

    // One way to break a fresh StandardBlock, with a lookup that the damage must stop and, where
    // there is one, a lookup it must leave alone.
    struct DamageCase
    {
        const char* what;
        std::function<void(Bytes&)> damage;
        const char* fails;     // this lookup must fail ...
        const char* stillOk;   // ... while this one still succeeds (or null)
    };

    TEST(VersionResourceBlock, MalformedBlocks)
    {
        const char* const name = "\\StringFileInfo\\040904B0\\ProductName";
        const char* const version = "\\StringFileInfo\\040904B0\\ProductVersion";
        const char* const translation = "\\VarFileInfo\\Translation";
        // The numbers follow from the layout. Byte 40 is the first byte of the fixed info's
        // signature. The length 6 + 2 * 11 = 28 covers the header and the 11 letters of
        // ProductName but not the NUL behind them. Translation holds 8 value bytes and ends the
        // block, so a claimed 9 runs past its node; unlike the oversized text of ByteCounted, that
        // is refused and not clipped. A length of 0 gives no way to step to the next sibling, so
        // ProductVersion is lost along with ProductName.
        const DamageCase cases[] = {
            {"root longer than the block", [](Bytes& b) { Put16(b, 0, static_cast<std::uint16_t>(b.size() + 1)); },
             name, nullptr},
            {"root shorter than a header", [](Bytes& b) { Put16(b, 0, 4); }, "\\", nullptr},
            {"StringFileInfo longer than the root",
             [](Bytes& b) { Put16(b, NodeAt(b, u"StringFileInfo"), static_cast<std::uint16_t>(b.size())); }, name,
             "\\"},
            {"a sibling that does not fit ends the search",
             [](Bytes& b) { Put16(b, NodeAt(b, u"StringFileInfo"), static_cast<std::uint16_t>(b.size())); },
             translation, nullptr},
            {"string longer than its table", [](Bytes& b) { Put16(b, NodeAt(b, u"ProductName"), 0x7FF0); }, name,
             translation},
            {"table of length 0", [](Bytes& b) { Put16(b, NodeAt(b, u"040904B0"), 0); }, name, translation},
            {"a string of length 0 hides its later siblings", [](Bytes& b) { Put16(b, NodeAt(b, u"ProductName"), 0); },
             version, translation},
            {"key without its terminator",
             [](Bytes& b) { Put16(b, NodeAt(b, u"ProductName"), 6 + 2 * 11); }, name, translation},
            {"binary value longer than its node", [](Bytes& b) { Put16(b, NodeAt(b, u"Translation") + 2, 9); },
             translation, name},
            {"fixed info with a wrong signature", [](Bytes& b) { b[40] ^= 1; }, "\\", name},
            {"fixed info shorter than 52 bytes", [](Bytes& b) { Put16(b, 2, 48); }, "\\", nullptr},
            {"fixed info longer than the root", [](Bytes& b) { Put16(b, 2, 0xFFFF); }, "\\", nullptr},
        };
        for (const DamageCase& c : cases)
        {
            SCOPED_TRACE(c.what);
            // Each case damages its own copy, so no damage carries over into the next one.
            Bytes raw = StandardBlock();
            c.damage(raw);
            Platform::VersionValue found;
            EXPECT_FALSE(Platform::FindVersionValue(raw.data(), raw.size(), c.fails, found));
            if (c.stillOk)
            {
                EXPECT_TRUE(Platform::FindVersionValue(raw.data(), raw.size(), c.stillOk, found));
            }

            // The narrow block is built from the damaged bytes as well. Damage below the root must
            // not stop the build, but the narrow lookup has to fail and succeed for the same paths
            // as the raw one.
            const std::size_t size = Platform::NarrowVersionSize(raw.data(), raw.size());
            if (size == 0)
                continue;  // not even a root node: nothing to build
            Bytes narrow(size);
            ASSERT_TRUE(Platform::BuildNarrowVersion(raw.data(), raw.size(), narrow.data(), narrow.size()));
            const void* value = nullptr;
            std::uint32_t length = 0;
            EXPECT_FALSE(Query(narrow, c.fails, &value, &length));
            if (c.stillOk)
            {
                EXPECT_TRUE(Query(narrow, c.stillOk, &value, &length));
            }
        }
    }

    // Cuts the block at each length short of the full one and tests every cut twice: first with
    // the root's length untouched, then with it lowered to the cut so that the search gets past
    // the root and meets nodes that are broken further in.
    TEST(VersionResourceBlock, EveryTruncationStaysInside)
    {
        const char* const paths[] = {"\\",
                                     "\\StringFileInfo\\040904B0\\ProductName",
                                     "\\StringFileInfo\\040904B0\\ByteCounted",
                                     "\\StringFileInfo\\040904B0\\Unterminated",
                                     "\\StringFileInfo\\040704E4\\ProductName",
                                     "\\VarFileInfo\\Translation"};
        const Bytes full = StandardBlock();
        for (std::size_t cut = 0; cut < full.size(); ++cut)
        {
            SCOPED_TRACE(cut);
            Bytes raw(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut));
            Platform::VersionValue found;
            // The root still claims the whole block: nothing is found.
            for (const char* path : paths)
                ASSERT_FALSE(Platform::FindVersionValue(raw.data(), raw.size(), path, found)) << path;
            ASSERT_EQ(Platform::NarrowVersionSize(raw.data(), raw.size()), 0u);
            // Eight bytes are the header and one 16-bit unit. From there on the narrow block must
            // build, even while the cut still falls inside the root's key, which runs to byte 38.
            if (cut < 8)
                continue;
            // The root made to fit the cut: whatever is found lies inside it.
            Put16(raw, 0, static_cast<std::uint16_t>(cut));
            Bytes narrow(Platform::NarrowVersionSize(raw.data(), raw.size()));
            ASSERT_TRUE(Platform::BuildNarrowVersion(raw.data(), raw.size(), narrow.data(), narrow.size()));
            for (const char* path : paths)
            {
                if (Platform::FindVersionValue(raw.data(), raw.size(), path, found))
                {
                    // The length is in 16-bit units for text and in bytes for binary values, so
                    // text has to be doubled before it is compared with the cut. Finding nothing
                    // is fine as well; what counts is that a found value ends inside the block.
                    ASSERT_LE(found.offset + (found.text ? 2u * found.length : found.length), cut) << path;
                }
                const void* value = nullptr;
                std::uint32_t length = 0;
                if (Query(narrow, path, &value, &length))
                {
                    const auto* p = static_cast<const std::uint8_t*>(value);
                    ASSERT_GE(p, narrow.data());
                    // In the narrow block the length is already in bytes for both kinds, so no
                    // doubling is needed here.
                    ASSERT_LE(p + length, narrow.data() + narrow.size()) << path;
                }
            }
        }
    }

    TEST(VersionResourceBlock, NarrowBlockLayout)
    {
        const Bytes raw = StandardBlock();
        const std::size_t size = Platform::NarrowVersionSize(raw.data(), raw.size());
        EXPECT_GT(size, 2 * raw.size());  // raw block plus a converted copy

        // Ten bytes more than needed, filled with a nonzero value, so the last byte can be 0 only
        // if the build clears the buffer beyond the size it asked for.
        Bytes narrow(size + 10, 0xEE);
        ASSERT_TRUE(Platform::BuildNarrowVersion(raw.data(), raw.size(), narrow.data(), narrow.size()));
        EXPECT_TRUE(std::equal(raw.begin(), raw.end(), narrow.begin()));  // the raw block comes first
        EXPECT_EQ(narrow.back(), 0);                                        // the rest is cleared

        // One byte too few is refused outright; the build does not write a shortened block.
        Bytes small(size - 1);
        EXPECT_FALSE(Platform::BuildNarrowVersion(raw.data(), raw.size(), small.data(), small.size()));
        EXPECT_EQ(Platform::NarrowVersionSize(raw.data(), 7), 0u);
        EXPECT_EQ(Platform::NarrowVersionSize(nullptr, 100), 0u);

        const char* const path = "\\StringFileInfo\\040904B0\\ProductName";
        const void* value = nullptr;
        std::uint32_t length = 0;
        // A bare raw block is no narrow block, not even for binary values.
        EXPECT_FALSE(Query(raw, path, &value, &length));
        EXPECT_FALSE(Query(raw, "\\", &value, &length));
        // A narrow block cut short.
        const Bytes cut(narrow.begin(), narrow.begin() + static_cast<std::ptrdiff_t>(size - 1));
        EXPECT_FALSE(Query(cut, path, &value, &length));
        // A converted text that no longer matches its raw value is not handed out.
        ASSERT_TRUE(Query(narrow, path, &value, &length));
        Bytes tampered = narrow;
        // The pointer handed out lies inside `narrow`, so its distance from the start gives the
        // same spot in the copy. This turns the converted "Test Product" into "Xest Product" while
        // the raw text stays as it was.
        tampered[static_cast<const std::uint8_t*>(value) - narrow.data()] = 'X';
        EXPECT_FALSE(Query(tampered, path, &value, &length));
        Bytes untagged = narrow;
        // Rounds the raw size up to a multiple of four, the first aligned byte behind the raw
        // block. A single changed bit there must make even the root lookup fail, although the raw
        // bytes it would read are intact.
        untagged[(raw.size() + 3) / 4 * 4] ^= 1;
        EXPECT_FALSE(Query(untagged, "\\", &value, &length));
    }

    TEST(VersionResourceBlock, DeepNesting)
    {
        // Lookup and conversion agree at any depth.
        VNode node = Text(u"Leaf", u"deep");
        std::string path = "\\Leaf";
        // Each round wraps the tree in one more group and puts the matching part in front of the
        // path, so the two stay in step: 40 groups and the leaf make 41 parts below the root.
        for (int i = 0; i < 40; ++i)
        {
            node = Group(u"G", {node});
            path = "\\G" + path;
        }
        VNode root{u"VS_VERSION_INFO", 0, FixedInfo(), 52, {node}};
        Bytes raw;
        Emit(root, raw);
        const Bytes narrow = Narrow(raw);
        const void* value = nullptr;
        std::uint32_t length = 0;
        ASSERT_TRUE(Query(narrow, path.c_str(), &value, &length));
        EXPECT_STREQ(static_cast<const char*>(value), "deep");
        EXPECT_EQ(length, 5u);
    }

    TEST(VersionResourceBlock, EarlierResultsStayValid)
    {
        // The raw block is a temporary that is gone after this line, so the narrow block has to
        // hold all it needs by itself.
        const Bytes narrow = Narrow(StandardBlock());
        const void* name = nullptr;
        const void* version = nullptr;
        const void* german = nullptr;
        std::uint32_t length = 0;
        // All three pointers are collected before any is read. A query that converted into one
        // shared buffer would pass the other tests but fail here, because the last result would
        // replace the earlier ones.
        ASSERT_TRUE(Query(narrow, "\\StringFileInfo\\040904B0\\ProductName", &name, &length));
        ASSERT_TRUE(Query(narrow, "\\StringFileInfo\\040904B0\\ProductVersion", &version, &length));
        ASSERT_TRUE(Query(narrow, "\\StringFileInfo\\040704E4\\ProductName", &german, &length));
        EXPECT_STREQ(static_cast<const char*>(name), "Test Product");
        EXPECT_STREQ(static_cast<const char*>(version), "1.2.3.4");
        EXPECT_STREQ(static_cast<const char*>(german), "Deutsch");
        // Null output pointers are allowed.
        EXPECT_TRUE(Query(narrow, "\\StringFileInfo\\040904B0\\ProductName", nullptr, nullptr));
    }

    // ---- the platform functions on fixture DLLs -----------------------------

    // The file's version block read the way callers read it.
    Bytes Block(const std::string& path)
    {
        // With a size of 0 the failure is recorded and the function goes on with an empty vector,
        // so the caller gets a block in which its own lookups then fail.
        const std::uint32_t size = Platform::VersionInfoSize(path);
        EXPECT_NE(size, 0u) << path;
        Bytes block(size);
        EXPECT_TRUE(Platform::VersionInfo(path, block)) << path;
        return block;
    }

    TEST(VersionResourceFixture, Strings)
    {
        REQUIRE_FIXTURES();
        const struct
        {
            const char* file;
            const char* subBlock;
            const char* expected;  // null: the lookup fails
        } cases[] = {
            {"SmoothCam.dll", "\\StringFileInfo\\040904B0\\ProductName", "SmoothCam"},
            {"SmoothCam.dll", "\\StringFileInfo\\040904B0\\ProductVersion", "1.6.0.0"},
            {"SmoothCam.dll", "\\StringFileInfo\\040904b0\\ProductVersion", "1.6.0.0"},
            {"SmoothCam.dll", "\\StringFileInfo\\040904B0\\FileDescription", "Camera fixture"},
            {"SmoothCam.dll", "\\StringFileInfo\\040904B0\\CompanyName", nullptr},
            {"FreeVersion.dll", "\\StringFileInfo\\040904B0\\ProductVersion", "1.2 beta"},
            {"GermanOnly.dll", "\\StringFileInfo\\040904B0\\ProductName", nullptr},
            {"GermanOnly.dll", "\\StringFileInfo\\00000000\\ProductName", nullptr},
            {"GermanOnly.dll", "\\StringFileInfo\\040704E4\\ProductName", "Deutsch"},
            {"Host.dll", "\\StringFileInfo\\040904B0\\ProductVersion", "1.6.353.0"},
            {"Host.dll", "\\StringFileInfo\\040904B0\\CompanyName", "Fixture Studios"},
            // Of one resource per language, the US-English one (listed last)...
            {"ManyLanguages.dll", "\\StringFileInfo\\040904B0\\ProductVersion", "4.9.0.0"},
            {"ManyLanguages.dll", "\\StringFileInfo\\040104B0\\ProductName", nullptr},
            // ... and the neutral one before US English.
            {"NeutralLanguage.dll", "\\StringFileInfo\\000004B0\\ProductName", "Neutral"},
            {"NeutralLanguage.dll", "\\StringFileInfo\\040904B0\\ProductName", nullptr},
        };
        for (const auto& c : cases)
        {
            // The same path appears with several files, so both go into the trace to tell which
            // row failed.
            SCOPED_TRACE(std::string(c.file) + " " + c.subBlock);
            const Bytes block = Block(PeFixtures::Path(c.file));
            const void* value = nullptr;
            std::uint32_t length = 0;
            const bool ok = Platform::VersionQuery(block, c.subBlock, &value, &length);
            if (!c.expected)
            {
                // A row without an expected text ends here, since there is no value to compare.
                EXPECT_FALSE(ok);
                continue;
            }
            ASSERT_TRUE(ok);
            EXPECT_STREQ(static_cast<const char*>(value), c.expected);
            EXPECT_EQ(length, std::strlen(c.expected) + 1);
        }
    }

    TEST(VersionResourceFixture, FixedInfoAndTranslation)
    {
        REQUIRE_FIXTURES();
        // Versions pack two 16-bit parts into each number: 0x00010006 and 0x01610000 are 1.6 and
        // 353.0, as 0x0161 is 353. The translation has the language in its low half and the code
        // page in its high half, so 0x04E40407 belongs to the table 040704E4.
        const struct
        {
            const char* file;
            std::uint32_t productMS, productLS, translation;
        } cases[] = {
            {"SmoothCam.dll", 0x00010006, 0x00000000, 0x04B00409},
            {"FreeVersion.dll", 0x00010002, 0x00000000, 0x04B00409},  // 1.2.0.0 beside the free "1.2 beta"
            {"GermanOnly.dll", 0x00020000, 0x00010000, 0x04E40407},
            {"Host.dll", 0x00010006, 0x01610000, 0x04B00409},         // 1.6.353.0
            {"ManyLanguages.dll", 0x00040009, 0x00000000, 0x04B00409},
            {"NeutralLanguage.dll", 0x00050000, 0x00000000, 0x04B00000},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.file);
            const Bytes block = Block(PeFixtures::Path(c.file));
            const void* value = nullptr;
            std::uint32_t length = 0;
            ASSERT_TRUE(Platform::VersionQuery(block, "\\", &value, &length));
            ASSERT_EQ(length, 52u);
            const auto* info = static_cast<const std::uint8_t*>(value);
            EXPECT_EQ(Get32(info), 0xFEEF04BDu);
            EXPECT_EQ(Get32(info + 16), c.productMS);
            EXPECT_EQ(Get32(info + 20), c.productLS);
            ASSERT_TRUE(Platform::VersionQuery(block, "\\VarFileInfo\\Translation", &value, &length));
            ASSERT_EQ(length, 4u);
            EXPECT_EQ(Get32(value), c.translation);
        }
    }

    TEST(VersionResourceFixture, BlockSize)
    {
        REQUIRE_FIXTURES();
        const std::string path = PeFixtures::Path("SmoothCam.dll");
        const std::uint32_t size = Platform::VersionInfoSize(path);
        ASSERT_NE(size, 0u);
        // A buffer one byte short and an empty one must both be refused, while a larger one works
        // and can still be queried with its unused bytes at the end.
        Bytes small(size - 1);
        EXPECT_FALSE(Platform::VersionInfo(path, small));
        Bytes none;
        EXPECT_FALSE(Platform::VersionInfo(path, none));
        Bytes large(size + 64);
        ASSERT_TRUE(Platform::VersionInfo(path, large));
        const void* value = nullptr;
        std::uint32_t length = 0;
        ASSERT_TRUE(Platform::VersionQuery(large, "\\StringFileInfo\\040904B0\\ProductName", &value, &length));
        EXPECT_STREQ(static_cast<const char*>(value), "SmoothCam");
        // `value` still points at the name found just before, so the check that follows shows that
        // a null path resets it.
        EXPECT_FALSE(Platform::VersionQuery(large, nullptr, &value, &length));
        EXPECT_EQ(value, nullptr);
    }

    TEST(VersionResourceFixture, FilesWithoutVersion)
    {
        REQUIRE_FIXTURES();
        const fs::path dir = fs::path(::testing::TempDir()) / "lorvane-version-test";
        fs::create_directories(dir);
        // The stream is a local, so the file is flushed and closed by the time the caller has the
        // path. Truncating on open keeps a file left by an earlier run from adding old bytes.
        auto write = [&](const char* name, const Bytes& bytes) {
            std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            return (dir / name).string();
        };
        std::ifstream in(PeFixtures::Path("SmoothCam.dll"), std::ios::binary);
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration.
        const Bytes dll((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Stops the test if the fixture could not be read. Without it the header read at 0x3C and
        // the write behind it would index into an empty vector.
        ASSERT_GT(dll.size(), 0x400u);
        Bytes pe32 = dll;
        const std::size_t pe = Get16(pe32, 0x3C);
        // The optional header follows the 4-byte signature and the 20-byte file header, hence 24.
        // Its first field tells the image kind, and 0x10B marks a 32-bit image. The rest of the
        // file stays as it was, so the changed kind alone has to make the reader report no
        // version.
        Put16(pe32, pe + 24, 0x10B);
        // The filler also covers the header offset at 0x3C, which then reads 0x41414141 and points
        // far beyond these 512 bytes. A reader that follows it unchecked would leave the file.
        Bytes mzOnly(0x200, 0x41);
        mzOnly[0] = 'M';
        mzOnly[1] = 'Z';

        const std::string cases[] = {
            PeFixtures::Path("NoVersion.dll"),
            (dir / "missing.dll").string(),
            dir.string(),  // a folder
            write("empty.dll", {}),
            write("garbage.dll", Bytes(5000, 0x90)),
            write("mz.dll", mzOnly),
            write("truncated.dll", Bytes(dll.begin(), dll.begin() + static_cast<std::ptrdiff_t>(dll.size() / 2))),
            write("pe32.dll", pe32),
        };
        for (const std::string& path : cases)
        {
            SCOPED_TRACE(path);
            EXPECT_EQ(Platform::VersionInfoSize(path), 0u);
            // The buffer has room, so a refusal comes from the file and not from an empty
            // destination.
            Bytes block(4096, 0xAB);
            EXPECT_FALSE(Platform::VersionInfo(path, block));
        }
    }
}

// The version strings' one set of rules, on a raw block (the injector
// report's form) and on the narrow block the platform's version functions
// hand around (the application information's form): both answer alike.
TEST(VersionResourceTest, StringRulesReadRawAndNarrowBlocksAlike)
{
    using Platform::VersionStringResult;
    const auto block = [](std::vector<VNode> tables, Bytes translation) {
        VNode root{u"VS_VERSION_INFO", 0, FixedInfo(), 52, {}};
        root.children = {Group(u"StringFileInfo", std::move(tables))};
        if (!translation.empty())
            root.children.push_back(Group(u"VarFileInfo", {Binary(u"Translation", std::move(translation))}));
        Bytes out;
        Emit(root, out);
        return out;
    };
    struct Case
    {
        const char* what;
        Bytes raw;
        const char* key;
        VersionStringResult result;
        std::string text;
    };
    const std::u16string long127(127, u'x'), long128(128, u'x');
    const Case cases[] = {
        {"the neutral table only", block({Group(u"00000000", {Text(u"ProductName", u"Neutral")})}, {}),
         "ProductName", VersionStringResult::Found, "Neutral"},
        {"one translation's table",
         block({Group(u"040904B0", {Text(u"ProductName", u"English")}),
                Group(u"040704E4", {Text(u"ProductName", u"Deutsch")})},
               {0x07, 0x04, 0xE4, 0x04}),
         "ProductName", VersionStringResult::Found, "Deutsch"},
        {"two translations: US English",
         block({Group(u"040904B0", {Text(u"ProductName", u"English")}),
                Group(u"040704E4", {Text(u"ProductName", u"Deutsch")})},
               {0x07, 0x04, 0xE4, 0x04, 0x09, 0x04, 0xB0, 0x04}),
         "ProductName", VersionStringResult::Found, "English"},
        {"the translation's table lacks it",
         block({Group(u"040704E4", {Text(u"Other", u"x")}), Group(u"00000000", {Text(u"ProductName", u"Neutral")})},
               {0x07, 0x04, 0xE4, 0x04}),
         "ProductName", VersionStringResult::Found, "Neutral"},
        {"127 characters", block({Group(u"040904B0", {Text(u"ProductName", long127)})}, {}), "ProductName",
         VersionStringResult::Found, std::string(127, 'x')},
        {"128 characters", block({Group(u"040904B0", {Text(u"ProductName", long128)})}, {}), "ProductName",
         VersionStringResult::TooLong, ""},
        {"no such key", block({Group(u"040904B0", {Text(u"ProductName", u"x")})}, {}), "CompanyName",
         VersionStringResult::Missing, ""},
        {"the fixed product version", block({}, {}), "ProductVersion", VersionStringResult::Found, "1.2.3.4"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::string raw = "stale", narrow = "stale";
        EXPECT_EQ(Platform::ReadRawVersionString(c.raw.data(), c.raw.size(), c.key, raw), c.result);
        EXPECT_EQ(raw, c.text);
        Bytes info(Platform::NarrowVersionSize(c.raw.data(), c.raw.size()));
        ASSERT_TRUE(Platform::BuildNarrowVersion(c.raw.data(), c.raw.size(), info.data(), info.size()));
        EXPECT_EQ(Platform::ReadVersionInfoString(info, c.key, narrow), c.result);
        EXPECT_EQ(narrow, c.text);
    }
}
