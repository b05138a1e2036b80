// A portable reader of VS_VERSIONINFO blocks (the data of an RT_VERSION
// resource), answering the sub-block queries that VerQueryValue answers:
//   "\\"                                   the VS_FIXEDFILEINFO (52 bytes)
//   "\\VarFileInfo\\Translation"           language/code-page pairs (bytes)
//   "\\StringFileInfo\\040904B0\\Key"      a string value
// Keys are UTF-16 and compared without regard to ASCII case, as Windows does.
// Every node is checked against its parent and the block: no block, however
// malformed, makes these functions read outside the bytes they are given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Platform
{
    struct FixedFileInfo
    {
        std::uint32_t signature;  // kFixedFileInfoSignature
        std::uint32_t strucVersion;
        std::uint32_t fileVersionMS;
        std::uint32_t fileVersionLS;
        std::uint32_t productVersionMS;
        std::uint32_t productVersionLS;
        std::uint32_t fileFlagsMask;
        std::uint32_t fileFlags;
        std::uint32_t fileOS;
        std::uint32_t fileType;
        std::uint32_t fileSubtype;
        std::uint32_t fileDateMS;
        std::uint32_t fileDateLS;
    };
    static_assert(sizeof(FixedFileInfo) == 52, "VS_FIXEDFILEINFO is 52 bytes");

    inline constexpr std::uint32_t kFixedFileInfoSignature = 0xFEEF04BDu;

    // A value found in a block.
    struct VersionValue
    {
        std::size_t offset = 0;   // where the value starts, from the start of the block
        std::uint32_t length = 0; // text: UTF-16 units (clipped to its node); binary: bytes
        bool text = false;
    };

    // Looks up `subBlock` in the block [block, block + size). The tree ends at
    // the root's wLength, which must not exceed `size`. "\\" answers the fixed
    // file information only when it is at least 52 bytes long with the right
    // signature, and then reports 52 bytes. A text value whose stored length
    // runs past its node is clipped to the node; a binary one makes the lookup
    // fail. False for a malformed block, a missing key or a null path.
    bool FindVersionValue(const std::uint8_t* block, std::size_t size, const char* subBlock, VersionValue& out);

    // The fixed file information ("\\") copied out of the block.
    bool ReadFixedFileInfo(const std::uint8_t* block, std::size_t size, FixedFileInfo& out);

    // A text value as narrow text: the UTF-16 units up to the first NUL, each
    // unit below 0x100 as that Latin-1 byte, anything else (a surrogate pair
    // counting once) as '?'. Empty for a binary value or one outside the block.
    std::string NarrowVersionText(const std::uint8_t* block, std::size_t size, const VersionValue& value);

    // ---- the narrow block ---------------------------------------------------
    //
    // What the narrow version functions of the platform layer hand around: a
    // buffer that holds the raw block at offset 0 and, after it, every text
    // value already converted to narrow text, so that a query returns a
    // pointer that stays valid as long as the buffer and never writes to it
    // (two threads may query one buffer at once). Layout, with R the root's
    // wLength and A = R rounded up to a multiple of 4:
    //   [0, R)               the raw block
    //   [A, A + 8)           the tag "LVNA" and R (32-bit little-endian)
    //   [A + 8, A + 9 + R)   narrow area: the text of a value stored at raw
    //                        offset o sits, NUL-terminated, at area + o (a text
    //                        of n units needs at most n + 1 bytes, which fit
    //                        in the 2n bytes the raw value occupies)

    // Bytes a narrow block for this raw block needs; 0 when `raw` does not
    // start with a plausible root node (wLength of at least 8, within rawSize).
    std::size_t NarrowVersionSize(const std::uint8_t* raw, std::size_t rawSize);

    // Builds the narrow block into [out, out + outSize); bytes after it are
    // zeroed. False when NarrowVersionSize is 0 or larger than outSize.
    bool BuildNarrowVersion(const std::uint8_t* raw, std::size_t rawSize, std::uint8_t* out, std::size_t outSize);

    // VerQueryValueA on a narrow block: text values give a pointer to narrow
    // text and the count of its characters including the terminator (0 for a
    // value stored with length 0); binary values give a pointer into the raw
    // block and their length in bytes. False (null, 0) when the buffer is not
    // a narrow block or the lookup fails.
    bool QueryNarrowVersion(const std::uint8_t* narrowBlock, std::size_t size, const char* subBlock,
                            const void** value, std::uint32_t* length);

    // ---- the version strings' rules ------------------------------------------
    //
    // How the plug-in reads a string of a version block, whichever form the
    // block has (version.dll's for the application's information, a file's
    // own bytes for the graphics-injector report):
    //   "ProductVersion": the fixed file information's product version, as
    //     "a.b.c.d";
    //   any other key: the string table of the one translation when
    //     "\\VarFileInfo\\Translation" holds exactly 4 bytes, else 040904B0;
    //     where that table lacks the key, the neutral table 00000000;
    //   a value longer than kMaxVersionStringLength characters is refused.
    inline constexpr std::size_t kMaxVersionStringLength = 127;

    enum class VersionStringResult
    {
        Found,
        Missing,
        TooLong,
    };

    // What a block answers to a sub-block query, in the block's own form.
    class VersionLookup
    {
    public:
        virtual ~VersionLookup() = default;
        virtual bool Binary(const char* subBlock, const std::uint8_t*& data, std::uint32_t& length) const = 0;
        // A text value up to its first NUL.
        virtual bool Text(const char* subBlock, std::string& text) const = 0;
    };

    VersionStringResult ReadVersionString(const VersionLookup& lookup, const std::string& key, std::string& out);
    // The rules on a raw block (a file's RT_VERSION data).
    VersionStringResult ReadRawVersionString(const std::uint8_t* block, std::size_t size, const std::string& key,
                                             std::string& out);
    // The rules on a block VersionInfo filled (queried with VersionQuery).
    VersionStringResult ReadVersionInfoString(const std::vector<std::uint8_t>& block, const std::string& key,
                                              std::string& out);
}
