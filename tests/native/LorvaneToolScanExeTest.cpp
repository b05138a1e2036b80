// lorvane scan-exe on PE32+ files built here from the synthetic game image
// (as the stand-in game's code is), one with a damaged signature and one
// without the camera's entry, the version range of the settings file and
// where the file is found, and executables that cannot be used.
#include "LorvaneToolTest.h"
#include "ToolOutput.h"
#include "ByteWriter.h"

#include "SyntheticImage.h"
#include "TestSupport.h"
#include "game/EntryPoints.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace
{
    using namespace ToolOutput;
    using namespace ByteWriter;
    using namespace LorvaneToolTest;
    namespace fs = std::filesystem;
    using Bytes = std::vector<std::uint8_t>;
    using LorvaneModel::SyntheticImage;


    // A VS_VERSIONINFO node and its children.
    struct VersionNode
    {
        // Without its terminating zero, which EmitNode adds.
        std::u16string key;
        // 1 marks a text value and 0 a binary one, as the root's fixed information is.
        std::uint16_t type = 1;
        Bytes value;
        std::uint16_t valueLength = 0;
        std::vector<VersionNode> children;
    };

    // Writes the node depth first. Its length covers all its children and is not known until they
    // are written, so the header is reserved first and filled in last.
    void EmitNode(const VersionNode& n, Bytes& out)
    {
        const std::size_t start = out.size();
        // Room for three 16-bit fields: length, value length and type.
        out.resize(start + 6, 0);
        for (char16_t c : n.key)
        {
            // UTF-16 little-endian, low byte first.
            out.push_back(static_cast<std::uint8_t>(c));
            out.push_back(static_cast<std::uint8_t>(c >> 8));
        }
        out.insert(out.end(), {0, 0});
        // The value starts on a multiple of 4. For the root, 6 header bytes, 30 for the 15
        // characters of its key and 2 for the terminator make 38, padded to 40. The padding goes
        // by the size of `out`, so the outermost node has to start at offset 0 of its buffer.
        Pad(out, 4);
        out.insert(out.end(), n.value.begin(), n.value.end());
        for (const VersionNode& child : n.children)
        {
            // The padding comes before the child's start is taken, so it counts in the parent's
            // length but not in the child's. Nothing is padded after the last child.
            Pad(out, 4);
            EmitNode(child, out);
        }
        // The field has 16 bits, so a node with its children must stay below 65536 bytes.
        Put16(out, start, static_cast<std::uint16_t>(out.size() - start));
        Put16(out, start + 2, n.valueLength);
        Put16(out, start + 4, n.type);
    }

    // A version resource whose fixed information says 1.0.0.0 and whose
    // US-English string table says `productVersion`: the plug-in reads the string.
    Bytes VersionBlock(const std::string& productVersion)
    {
        // 52 bytes is the size of the fixed information, and the root repeats the number as its
        // value length.
        Bytes fixed(52, 0);
        Put32(fixed, 0, 0xFEEF04BDu);
        Put32(fixed, 4, 0x10000);
        // The upper half of each dword is the major number: 0x10000 followed by a zero dword reads
        // 1.0.0.0. As this differs from the string, a reader that takes the fixed product version
        // instead shows up in the ProductVersion line.
        Put32(fixed, 8, 0x10000);
        Put32(fixed, 16, 0x10000);
        VersionNode text{u"ProductVersion", 1, {}, 0, {}};
        // Adding a zero byte to each character makes UTF-16 of ASCII text only, which is enough
        // for version numbers.
        for (char c : productVersion)
            text.value.insert(text.value.end(), {static_cast<std::uint8_t>(c), 0});
        text.value.insert(text.value.end(), {0, 0});
        text.valueLength = static_cast<std::uint16_t>(productVersion.size() + 1);
        // Nodes hold their children by value, so the tree is built from the inside out: each node
        // must be complete before it is copied into its parent. The table's key joins the language
        // 0x0409 and the code page 0x04B0, which is 1200; the resource directory in BuildPe
        // carries the same two numbers.
        VersionNode table{u"040904B0", 1, {}, 0, {text}};
        VersionNode strings{u"StringFileInfo", 1, {}, 0, {table}};
        VersionNode root{u"VS_VERSION_INFO", 0, fixed, 52, {strings}};
        Bytes block;
        EmitNode(root, block);
        return block;
    }

    constexpr std::uint64_t kImageBase = 0x140000000ull;
    constexpr std::size_t kPeOffset = 0x80;
    // The optional header follows the 4-byte PE signature and the 20-byte file header: 0x80 + 24
    // is 0x98.
    constexpr std::size_t kOptOffset = kPeOffset + 4 + 20;
    // 0x98 + 240 is 0x188, the offset that the message for a cut section table names below.
    constexpr std::size_t kSectionTable = kOptOffset + 240;
    // Also the file offset of the first section's data. Two section headers of 40 bytes end at
    // 0x1D8, well inside it.
    constexpr std::size_t kHeaderSize = 0x400;

    // Headers, ".text" at RVA 0x1000 holding `code`, and, when a product
    // version is given, ".rsrc" with a version resource.
    Bytes BuildPe(const Bytes& code, const std::optional<std::string>& productVersion)
    {
        Bytes rsrc;
        // Counting empty code as one byte keeps .rsrc off the address of .text: 0x1001 rounds up
        // to 0x2000. Without a version this value is where the image ends.
        std::uint32_t rsrcRva = Align(0x1000 + std::max<std::size_t>(code.size(), 1), 0x1000);
        if (productVersion)
        {
            // Three directories of 0x18 bytes each (a 16-byte header and one 8-byte entry) start
            // at 0, 0x18 and 0x30. The data entry follows at 0x48, and the version block starts at
            // 0x60.
            rsrc.assign(0x60, 0);
            Put16(rsrc, 0x0E, 1);  // root: one id entry
            Put32(rsrc, 0x10, 16);
            // The high bit says that the entry leads to another directory. The language level's
            // entry has it clear, so its 0x48 is the offset of the data entry.
            Put32(rsrc, 0x14, 0x80000000u | 0x18);
            Put16(rsrc, 0x18 + 0x0E, 1);  // name level
            Put32(rsrc, 0x28, 1);
            Put32(rsrc, 0x2C, 0x80000000u | 0x30);
            Put16(rsrc, 0x30 + 0x0E, 1);  // language level
            Put32(rsrc, 0x40, 0x409);
            Put32(rsrc, 0x44, 0x48);
            const Bytes block = VersionBlock(*productVersion);
            // The data entry holds an RVA, while the directory entries above count from the start
            // of the section. With .rsrc at 0x2000 this is 0x2060.
            Put32(rsrc, 0x48, rsrcRva + 0x60);
            Put32(rsrc, 0x4C, static_cast<std::uint32_t>(block.size()));
            Put32(rsrc, 0x50, 1200);
            rsrc.insert(rsrc.end(), block.begin(), block.end());
        }
        const std::uint16_t sectionCount = productVersion ? 2 : 1;
        // Raw sizes round up to 0x200 and addresses to 0x1000. The optional header declares the
        // same two alignments below, so both places must change together.
        const std::uint32_t textRaw = Align(code.size(), 0x200);
        const std::uint32_t rsrcRaw = Align(rsrc.size(), 0x200);
        const std::uint32_t sizeOfImage =
            productVersion ? Align(rsrcRva + rsrc.size(), 0x1000) : rsrcRva;

        // Zero-filled, so header fields not set below read 0 and the gaps after the headers and
        // the sections are padding already.
        Bytes b(kHeaderSize + textRaw + rsrcRaw, 0);
        b[0] = 'M';
        b[1] = 'Z';
        Put32(b, 0x3C, kPeOffset);
        std::memcpy(&b[kPeOffset], "PE\0\0", 4);
        Put16(b, kPeOffset + 4, 0x8664);
        Put16(b, kPeOffset + 6, sectionCount);
        // The size of the optional header: 112 bytes of fields and 16 data directories of 8 bytes.
        // kSectionTable counts on the same 240.
        Put16(b, kPeOffset + 20, 240);
        Put16(b, kPeOffset + 22, 0x22);
        Put16(b, kOptOffset, 0x20B);
        Put32(b, kOptOffset + 16, 0x1000);
        Put64(b, kOptOffset + 24, kImageBase);
        Put32(b, kOptOffset + 32, 0x1000);
        Put32(b, kOptOffset + 36, 0x200);
        Put32(b, kOptOffset + 56, sizeOfImage);
        Put32(b, kOptOffset + 60, kHeaderSize);
        Put32(b, kOptOffset + 108, 16);
        if (productVersion)
        {
            // Directory 2 of the table at offset 112 is the resource directory. It takes the exact
            // size of the data, not the rounded one. Without a version it stays zero, which the
            // tool reports as an image without resources.
            Put32(b, kOptOffset + 112 + 2 * 8, rsrcRva);
            Put32(b, kOptOffset + 112 + 2 * 8 + 4, static_cast<std::uint32_t>(rsrc.size()));
        }
        // Fills one 40-byte section header. The name field has 8 bytes and the copy is not
        // bounded, so a longer name would run into the size that follows.
        auto section = [&](std::size_t index, const char* name, std::uint32_t rva, std::size_t size,
                           std::uint32_t raw, std::uint32_t rawSize, std::uint32_t flags) {
            const std::size_t h = kSectionTable + index * 40;
            std::memcpy(&b[h], name, std::strlen(name));
            // The virtual size is the unrounded one and at least 1, in step with the address
            // worked out for .rsrc.
            Put32(b, h + 8, static_cast<std::uint32_t>(std::max<std::size_t>(size, 1)));
            Put32(b, h + 12, rva);
            Put32(b, h + 16, rawSize);
            Put32(b, h + 20, raw);
            Put32(b, h + 36, flags);
        };
        section(0, ".text", 0x1000, code.size(), kHeaderSize, textRaw, 0x60000020);
        // File offset 0x400 is loaded at RVA 0x1000, so offsets in the file and in the image
        // differ by 0xC00 for .text.
        std::copy(code.begin(), code.end(), b.begin() + kHeaderSize);
        if (productVersion)
        {
            section(1, ".rsrc", rsrcRva, rsrc.size(), kHeaderSize + textRaw, rsrcRaw, 0x40000040);
            std::copy(rsrc.begin(), rsrc.end(), b.begin() + kHeaderSize + textRaw);
        }
        return b;
    }

    bool WriteBytes(const std::string& path, const Bytes& bytes)
    {
        // Built from iterators, not from a C string, so zero bytes do not end the content.
        return TestSupport::WriteFile(path, std::string(bytes.begin(), bytes.end()));
    }

    // What the planted image says each entry must resolve to, as offsets.
    struct Expect
    {
        bool present = false;
        // Where the signature matches and what the entry resolves to from there. They have a
        // meaning only when `present` is true; ExpectRows does not look at them otherwise.
        std::uint64_t match = 0, address = 0;
    };

    // The stand-in game as a PE file: the planted code of a synthetic image
    // (written by the same WriteCodeFile the stand-in's build uses) at RVA 0x1000.
    std::vector<Expect> WriteGameExe(const std::string& path, const SyntheticImage::Options& options,
                                     const std::string& productVersion)
    {
        SyntheticImage image(options);
        const std::string codePath = path + ".code";
        // EXPECT, here and below, because gtest's ASSERT returns without a value and cannot stand
        // in a function that returns one. After a failure the remaining steps still run.
        EXPECT_TRUE(image.WriteCodeFile(codePath));
        const std::string code = TestSupport::ReadFile(codePath);
        fs::remove(codePath);
        EXPECT_TRUE(WriteBytes(path, BuildPe(Bytes(code.begin(), code.end()), productVersion)));
        std::vector<Expect> expects;
        // Kept in index order, which ExpectRows relies on when it walks EntryPoints::All() beside
        // this list.
        for (std::size_t i = 0; i < EntryPoints::kCount; ++i)
        {
            const SyntheticImage::Expectation& e = image.Expected(i);
            // Taking off the base turns addresses in the synthetic image into offsets. They are
            // compared as they are with the offsets the tool prints, so they must agree with the
            // RVAs of the built file.
            expects.push_back({e.present, e.match - image.Base(), e.address - image.Base()});
        }
        return expects;
    }


    std::string SignedHex(std::int64_t value)
    {
        // Hex takes an unsigned number, so the sign is written apart: -33 becomes "-0x21", and
        // zero gets a plus.
        return (value < 0 ? "-" : "+") + Hex(static_cast<std::uint64_t>(value < 0 ? -value : value));
    }

    // Every row against the planted image's expectations.
    void ExpectRows(const std::string& out, const std::vector<Expect>& expects)
    {
        const std::map<std::string, ScanRow> rows = ParseScan(out);
        // Rows are keyed by name, so two rows with one name would make the map too small and fail
        // here too.
        ASSERT_EQ(rows.size(), EntryPoints::kCount) << out;
        std::size_t index = 0;
        for (const GameEntryPoint* entry : EntryPoints::All())
        {
            SCOPED_TRACE(entry->Name());
            // The step comes after the lookup, so from here on `index` is the row number counted
            // from 1, as the tool prints it.
            const Expect& e = expects[index++];
            const auto it = rows.find(entry->Name());
            // Has to stop here, as the next line dereferences the iterator. It leaves this helper
            // only; the calling test goes on.
            ASSERT_NE(it, rows.end());
            const ScanRow& row = it->second;
            EXPECT_EQ(row.index, std::to_string(index));
            EXPECT_EQ(row.when, entry->When() == EntryWhen::Eager ? "at-load" : "first-use");
            if (!e.present)
            {
                // A missing entry still has its row, with dashes for the offsets and nothing for
                // the resolved address.
                EXPECT_EQ(row.status, "missing");
                EXPECT_EQ(row.offset, "-");
                EXPECT_EQ(row.fromHint, "-");
                EXPECT_EQ(row.resolved, "");
                continue;
            }
            EXPECT_EQ(row.status, "found");
            EXPECT_EQ(row.offset, Hex(e.match, 8));
            // The unsigned difference wraps when the match lies below the hint, and the cast turns
            // it back into a negative number: a match 0x21 below gives -0x21.
            EXPECT_EQ(row.fromHint, SignedHex(static_cast<std::int64_t>(e.match - entry->Hint())));
            const Scanner::Rule rule = entry->Rule();
            // The tool shows a resolved address only if the rule leads away from the match. A
            // Direct rule without adjustment resolves to the match itself, which the else branch
            // checks on the planted image.
            const bool resolvedShown = rule.kind != Scanner::RuleKind::Direct || rule.adjustment != 0;
            if (resolvedShown)
            {
                EXPECT_EQ(row.resolved, Hex(e.address, 8));
                EXPECT_EQ(row.absolute, Hex(kImageBase + e.address));
            }
            else
            {
                EXPECT_EQ(e.address, e.match);
                EXPECT_EQ(row.resolved, "");
            }
        }
    }

    // The executables are built once and shared by the tests of this suite, so a test must not
    // change them. Tests that need a broken file build their own in a folder of their own.
    class LorvaneToolScanExe : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite()
        {
            s_Folder = new TestSupport::TempFolder;
            s_Good = s_Folder->Path() + "SkyrimSE.exe";
            s_GoodExpects = WriteGameExe(s_Good, {}, "1.6.353.0");

            // PlayerVar broken, and every signature 0x21 bytes below its hint.
            SyntheticImage::Options damaged;
            damaged.damaged = SyntheticImage::IndexOf(EntryPoints::PlayerVar);
            // Still within what the search covers: the other entries are found, and the distance
            // shows in their rows as "-0x21".
            damaged.shift = -0x21;
            s_Damaged = s_Folder->Path() + "SkyrimSE_NoPlayerVar.exe";
            s_DamagedExpects = WriteGameExe(s_Damaged, damaged, "1.6.353.0");

            SyntheticImage::Options lazy;
            // CameraVar is looked up on first use and PlayerVar at load, so the two damaged images
            // end in different verdicts.
            lazy.damaged = SyntheticImage::IndexOf(EntryPoints::CameraVar);
            s_NoCamera = s_Folder->Path() + "SkyrimSE_NoCameraVar.exe";
            s_NoCameraExpects = WriteGameExe(s_NoCamera, lazy, "1.6.353.0");
        }
        static void TearDownTestSuite()
        {
            delete s_Folder;
            s_Folder = nullptr;
        }

        static std::string Ini(const std::string& name, const std::string& min, const std::string& max)
        {
            // A second call with the same name replaces the file, as the version range cases do
            // with range.ini.
            const std::string path = s_Folder->Path() + name;
            EXPECT_TRUE(TestSupport::WriteFile(path, "[MODULE DATA]\r\nApplicationMinVersion=" + min +
                                                         "\r\nApplicationMaxVersion=" + max + "\r\n"));
            return path;
        }

        static TestSupport::TempFolder* s_Folder;
        static std::string s_Good, s_Damaged, s_NoCamera;
        static std::vector<Expect> s_GoodExpects, s_DamagedExpects, s_NoCameraExpects;
    };
    TestSupport::TempFolder* LorvaneToolScanExe::s_Folder = nullptr;
    std::string LorvaneToolScanExe::s_Good, LorvaneToolScanExe::s_Damaged, LorvaneToolScanExe::s_NoCamera;
    std::vector<Expect> LorvaneToolScanExe::s_GoodExpects, LorvaneToolScanExe::s_DamagedExpects,
        LorvaneToolScanExe::s_NoCameraExpects;

    TEST_F(LorvaneToolScanExe, StandInGameResolvesEveryEntry)
    {
        const Result r = RunTool({"scan-exe", s_Good, "--ini", ShippedIni()});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.err, "");
        const std::vector<std::string> lines = OutputLines(r.out);
        ASSERT_GE(lines.size(), 3u);
        const std::string file = TestSupport::ReadFile(s_Good);
        Bytes header(file.begin(), file.begin() + kHeaderSize);
        // Read back from the written file, low byte first, so the expected line follows the size
        // of the planted code instead of fixing a number.
        const std::uint32_t sizeOfImage = header[kOptOffset + 56] | (header[kOptOffset + 57] << 8) |
                                          (header[kOptOffset + 58] << 16) | (header[kOptOffset + 59] << 24);
        EXPECT_EQ(lines[0], s_Good + ": PE32+ x64, ImageBase 0x140000000, SizeOfImage " + Hex(sizeOfImage) +
                                ", 2 sections");
        EXPECT_EQ(lines[1], "ProductVersion:     1.6.353.0");
        // The game's version equals the upper end of the shipped range, so this line also shows
        // that the maximum is included.
        EXPECT_EQ(lines[2], "MODULE DATA range:  1.6.318.0 to 1.6.353.0 (" + ShippedIni() + "): accepts 1.6.353.0");
        ExpectRows(r.out, s_GoodExpects);
        EXPECT_EQ(lines.back(), s_Good + ": 51 of 51 entry points found; the plug-in would load");
    }

    TEST_F(LorvaneToolScanExe, DamagedSignatureIsARowAndStopsTheLoad)
    {
        const Result r = RunTool({"scan-exe", s_Damaged, "--ini", ShippedIni()});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "");
        // Makes sure that the planted image does lack PlayerVar. ExpectRows compares with whatever
        // was planted and would agree with an undamaged image as well.
        ASSERT_FALSE(s_DamagedExpects[SyntheticImage::IndexOf(EntryPoints::PlayerVar)].present);
        ExpectRows(r.out, s_DamagedExpects);
        // A fixed number beside the calculated ones in ExpectRows, on an entry that is still found
        // although it was moved.
        EXPECT_EQ(ParseScan(r.out)["NodeTypeId1"].fromHint, "-0x21");
        EXPECT_EQ(OutputLines(r.out).back(),
                  s_Damaged + ": 50 of 51 entry points found; the plug-in would stop the game at load: PlayerVar is "
                              "missing (\"Signature with search_start=17c5e6 not found!\")");
    }

    TEST_F(LorvaneToolScanExe, MissingLazyEntryStopsOnFirstUse)
    {
        const Result r = RunTool({"scan-exe", s_NoCamera, "--ini", ShippedIni()});
        // The status is 1 although the plug-in would load: one missing entry is enough, whenever
        // it is looked up.
        EXPECT_EQ(r.status, 1);
        ExpectRows(r.out, s_NoCameraExpects);
        EXPECT_EQ(OutputLines(r.out).back(),
                  s_NoCamera + ": 50 of 51 entry points found; the plug-in would load, then stop the game when "
                               "CameraVar is first used (\"Signature with search_start=2d1e28 not found!\")");
    }

    TEST_F(LorvaneToolScanExe, VersionRangeOfTheSettingsFile)
    {
        struct Case
        {
            const char* min;
            const char* max;
            bool accepted;
        };
        // Each of the four numbers is checked on its own.
        const Case cases[] = {
            {"1.6.318.0", "1.6.353.0", true},
            {"1.5.97.0", "1.6.1170.0", true},
            {"1.6.353", "1.6.353.0", true},
            {"1.6.318.0", "1.6.352.0", false},
            {"1.6.400.0", "1.6.1170.0", false},
            {"1.7.0.0", "1.7.9.0", false},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.min) + " " + c.max);
            const std::string ini = Ini("range.ini", c.min, c.max);
            // The option is joined with "=" and comes before the executable; the tests above give
            // it as two arguments after it. Both forms and both orders must work.
            const Result r = RunTool({"scan-exe", "--ini=" + ini, s_Good});
            EXPECT_EQ(r.status, c.accepted ? 0 : 1);
            // The "): " is the end of the settings file's path, which ties the match to the range
            // line.
            EXPECT_TRUE(Contains(r.out, std::string("): ") + (c.accepted ? "accepts" : "refuses") + " 1.6.353.0\n"))
                << r.out;
            // A refused version makes the status 1 even with all 51 entries found, and the last
            // line then gives the version as the reason.
            if (!c.accepted)
                EXPECT_EQ(OutputLines(r.out).back(),
                          s_Good + ": 51 of 51 entry points found; the plug-in would stop at start-up: "
                                   "\"m_ApplicationVersion not supported: v1.6.353.0\"");
        }
    }

    TEST_F(LorvaneToolScanExe, FindsTheSettingsFileBesideTheToolOrInTheGame)
    {
        // A small executable with the version resource and no planted code.
        TestSupport::TempFolder root;
        const std::string game = root.Path() + "game";
        const std::string tool = root.Path() + "tool";
        fs::create_directories(game + "/Data/SKSE/Plugins/LorvaneAE");
        fs::create_directories(tool + "/LorvaneAE");
        const std::string exe = game + "/SkyrimSE.exe";
        // The bytes hold no signature, so each run below ends with status 1. This test looks at
        // the range line only.
        ASSERT_TRUE(WriteBytes(exe, BuildPe(Bytes(0x200, 0xCC), "1.6.353.0")));
        const std::string besideTool = tool + "/LorvaneAE.ini";
        const std::string inToolFolder = tool + "/LorvaneAE/LorvaneAE.ini";
        const std::string inGame = game + "/Data/SKSE/Plugins/LorvaneAE/LorvaneAE.ini";
        // The three files get different maximums, 353, 340 and 350 in the third number, so the
        // range itself tells which one was read, besides the path in the line.
        auto put = [](const std::string& path, const char* max) {
            return TestSupport::WriteFile(path, std::string("[MODULE DATA]\nApplicationMinVersion=1.6.318.0\n"
                                                            "ApplicationMaxVersion=") + max + "\n");
        };

        // Runs lorvane as if it were in `tool` and picks the third output line, the range. Output
        // that is too short gives an empty string, which fails the compare instead of reading past
        // the end.
        auto rangeLine = [&](const std::vector<std::string>& args) {
            const Result r = RunTool(args, tool);
            EXPECT_EQ(r.status, 1);  // no entry point in this image
            const std::vector<std::string> lines = OutputLines(r.out);
            return lines.size() > 2 ? lines[2] : std::string();
        };
        // Nothing found.
        EXPECT_EQ(rangeLine({"scan-exe", exe}),
                  "MODULE DATA range:  not checked: no settings file at " + besideTool + ", " + inToolFolder +
                      " or " + inGame + " (give one with --ini FILE)");
        // Found in the game; in the folder beside the tool first; beside the tool before that.
        ASSERT_TRUE(put(inGame, "1.6.353.0"));
        EXPECT_EQ(rangeLine({"scan-exe", exe}),
                  "MODULE DATA range:  1.6.318.0 to 1.6.353.0 (" + inGame + "): accepts 1.6.353.0");
        // Files written earlier stay in place, so each new one has to win over those already there
        // and not just be found.
        ASSERT_TRUE(put(inToolFolder, "1.6.340.0"));
        EXPECT_EQ(rangeLine({"scan-exe", exe}),
                  "MODULE DATA range:  1.6.318.0 to 1.6.340.0 (" + inToolFolder + "): refuses 1.6.353.0");
        ASSERT_TRUE(put(besideTool, "1.6.350.0"));
        EXPECT_EQ(rangeLine({"scan-exe", exe}),
                  "MODULE DATA range:  1.6.318.0 to 1.6.350.0 (" + besideTool + "): refuses 1.6.353.0");
        // --ini wins over all of them.
        EXPECT_EQ(rangeLine({"scan-exe", "--ini", ShippedIni(), exe}),
                  "MODULE DATA range:  1.6.318.0 to 1.6.353.0 (" + ShippedIni() + "): accepts 1.6.353.0");
    }

    TEST_F(LorvaneToolScanExe, ImageWithoutSignaturesOrVersion)
    {
        TestSupport::TempFolder folder;
        const std::string exe = folder.Path() + "NoVersion.exe";
        // Without a version BuildPe leaves out .rsrc, so this image has .text as its one section.
        ASSERT_TRUE(WriteBytes(exe, BuildPe(Bytes(0x200, 0xCC), std::nullopt)));
        const Result r = RunTool({"scan-exe", exe, "--ini", ShippedIni()});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "");
        const std::vector<std::string> lines = OutputLines(r.out);
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[1], "ProductVersion:     none (the image has no resources); the plug-in reads 0.0.0.0");
        EXPECT_EQ(lines[2], "MODULE DATA range:  1.6.318.0 to 1.6.353.0 (" + ShippedIni() + "): refuses 0.0.0.0");
        for (const auto& [name, row] : ParseScan(r.out))
            EXPECT_EQ(row.status, "missing") << name;
        // The version is refused here too, yet the last line reports the missing entry: one needed
        // at load goes before the version. It names a single entry although all 51 are missing.
        EXPECT_EQ(lines.back(), exe + ": 0 of 51 entry points found; the plug-in would stop the game at load: "
                                      "LoadPatchSite1 is missing (\"Signature with search_start=c411f0 not found!\")");
    }

    TEST_F(LorvaneToolScanExe, ExecutablesThatCannotBeUsed)
    {
        TestSupport::TempFolder folder;
        // The file is 0x800 bytes: 0x400 of headers, 0x200 of .text and 0x200 of .rsrc. The image
        // is 0x3000 bytes. The messages below contain these numbers, so a change to BuildPe's
        // layout changes them as well.
        const Bytes small = BuildPe(Bytes(0x200, 0xCC), "1.6.353.0");
        struct Bad
        {
            const char* name;
            std::function<void(Bytes&)> damage;  // applied to a copy of `small`; null: no file written
            std::string problem;
        };
        // Within a section header +8 is the virtual size and +20 the file offset of the raw data,
        // the fields that the cases below overwrite.
        const std::size_t text = kSectionTable;       // header of .text
        const std::size_t rsrc = kSectionTable + 40;  // header of .rsrc
        // The cuts fall between two checks. At 0x19C the second half of the first section header
        // is gone, and the table is reported. At 0x300 the table, which ends at 0x1D8, is whole,
        // but the 0x400 bytes of headers are not. At 0x500 the headers are whole and .text, which
        // needs the file up to 0x600, is cut.
        const Bad bads[] = {
            {"empty.exe", [](Bytes& b) { b.clear(); }, "is empty"},
            {"text.exe", [](Bytes& b) { b.assign({'[', 'M', 'O', 'D', ']', '\n'}); }, "not a PE file: no MZ signature"},
            {"pe32.exe", [](Bytes& b) { Put16(b, kOptOffset, 0x10B); },
             "not a PE32+ image: PE32 image (optional header magic 0x10B)"},
            {"arm64.exe", [](Bytes& b) { Put16(b, kPeOffset + 4, 0xAA64); }, "not an x64 image: machine 0xAA64"},
            {"dos-only.exe", [](Bytes& b) { b.resize(0x30); }, "the headers are truncated: DOS header needs 0x40 bytes, the file has 0x30"},
            {"cut-headers.exe", [](Bytes& b) { b.resize(kSectionTable + 20); },
             "the section table lies outside the file: 2 entries at 0x188 reach past the end of the file (0x19C "
             "bytes)"},
            {"cut-headers2.exe", [](Bytes& b) { b.resize(0x300); },
             "the headers are truncated: SizeOfHeaders 0x400 exceeds the file (0x300 bytes)"},
            {"cut-sections.exe", [](Bytes& b) { b.resize(0x500); },
             "a section's raw data lies outside the file: section 0 (.text): raw data 0x400+0x200 lies outside the "
             "file (0x500 bytes)"},
            {"raw-outside.exe", [&](Bytes& b) { Put32(b, rsrc + 20, 0x7FFFFFF0u); },
             "a section's raw data lies outside the file: section 1 (.rsrc): raw data 0x7FFFFFF0+0x200 lies outside "
             "the file (0x800 bytes)"},
            {"virtual-outside.exe", [&](Bytes& b) { Put32(b, text + 8, 0x100000); },
             "a section lies outside the image: section 0 (.text): 0x1000+0x100000 lies outside SizeOfImage 0x3000"},
            {"huge-image.exe", [&](Bytes& b) { Put32(b, kOptOffset + 56, 0x40000000u); },
             "claims an image of 0x40000000 bytes (SizeOfImage), more than a file of 0x800 bytes can fill"},
        };
        for (const Bad& bad : bads)
        {
            SCOPED_TRACE(bad.name);
            // A fresh copy for each case, so one case's damage does not carry over to the next.
            Bytes bytes = small;
            bad.damage(bytes);
            const std::string path = folder.Path() + bad.name;
            ASSERT_TRUE(WriteBytes(path, bytes));
            // A valid --ini is given, so the executable is the one thing left to complain about.
            ExpectFileError(RunTool({"scan-exe", path, "--ini", ShippedIni()}), path, bad.problem);
        }
        const std::string missing = folder.Path() + "missing.exe";
        ExpectFileError(RunTool({"scan-exe", missing}), missing, "no such file");
        ExpectFileError(RunTool({"scan-exe", folder.Path()}), folder.Path(), "is a folder, not a file");
        // A usable executable with an unusable --ini.
        ExpectFileError(RunTool({"scan-exe", s_Good, "--ini", missing}), missing, "no such file");
    }

    TEST_F(LorvaneToolScanExe, EveryTruncationIsOneErrorLine)
    {
        // Every prefix of a complete image cuts its headers or a section's data.
        TestSupport::TempFolder folder;
        const Bytes small = BuildPe(Bytes(0x200, 0xCC), "1.6.353.0");
        const std::string path = folder.Path() + "cut.exe";
        // Runs from the empty file up to 0x7FF bytes. Even the longest prefix has to fail, since
        // the raw data of .rsrc reaches to 0x800, although the byte cut off there is padding.
        for (std::size_t size = 0; size < small.size(); ++size)
        {
            SCOPED_TRACE(size);
            ASSERT_TRUE(WriteBytes(path, Bytes(small.begin(), small.begin() + static_cast<std::ptrdiff_t>(size))));
            const Result r = RunTool({"scan-exe", path});
            // ASSERT ends the loop at the first bad size, which the trace names, instead of
            // repeating one failure for up to 2048 sizes.
            ASSERT_EQ(r.status, 2);
            ASSERT_EQ(r.out, "");
            ASSERT_EQ(OutputLines(r.err).size(), 1u) << r.err;
            // Only the start is compared, as the reason after the path changes with the size.
            ASSERT_EQ(r.err.rfind("lorvane: " + path + ": ", 0), 0u) << r.err;
        }
        // The counterpart to the loop: with its last byte back the same file is accepted, so the
        // errors above come from the cuts and not from the image.
        ASSERT_TRUE(WriteBytes(path, small));
        EXPECT_EQ(RunTool({"scan-exe", path}).status, 1);  // complete: it scans (and finds nothing)
    }
}
