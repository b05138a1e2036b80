// The PE32+ reader: a synthetic image whose every field the test chooses
// (header errors, mapping, RVA lookup, the resource walk) and the fixture DLLs
// built by MinGW (real layouts, truncated and damaged copies). Inputs are held
// in vectors of exactly their size so that any read past them shows up under
// valgrind or a sanitizer.
#include "ByteWriter.h"
#include "platform/PeImage.h"
#include "PeFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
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
    using Platform::PeError;
    using Platform::PeImage;
    using Bytes = std::vector<std::uint8_t>;


    // ---- the synthetic image ------------------------------------------------
    // File offsets of its headers.
    constexpr std::size_t kPe = 0x80;
    // The headers follow one another from kPe = 0x80: a 4-byte signature, the 20-byte COFF header
    // at 0x84, the optional header at 0x98 and the section table at 0x188. The offsets are
    // derived, so moving kPe moves the rest with it.
    constexpr std::size_t kCoff = kPe + 4;
    constexpr std::size_t kOpt = kCoff + 20;
    // The PE32+ optional header has 112 fixed bytes, then 16 data directories of 8 bytes: 112 +
    // 128 = 240. SyntheticImage writes 16 as the directory count, so the two numbers must stay in
    // step.
    constexpr std::uint16_t kOptSize = 240;
    constexpr std::size_t kTable = kOpt + kOptSize;
    // The four section headers end at 0x188 + 4 * 40 = 0x228. The gap up to 0x400, where .text's
    // raw data starts, stays zero and is still mapped as part of the headers.
    constexpr std::size_t kSizeOfHeaders = 0x400;
    // Exactly the end of .rsrc's raw data, 0x800 + 0x200. With nothing after it, a file one byte
    // shorter or a raw size one byte longer is already an error, which TruncatedCopies and
    // HeaderErrors rely on.
    constexpr std::size_t kFileSize = 0xA00;
    // .rsrc ends at 0x4000 + 0x200 = 0x4200; rounded up to the 0x1000 section alignment the image
    // ends at 0x5000.
    constexpr std::uint32_t kSizeOfImage = 0x5000;
    // Above 4 GiB, so a reader that kept just the low 32 bits of the field would report 0x40000000
    // and fail.
    constexpr std::uint64_t kImageBase = 0x140000000ull;
    constexpr std::uint32_t kEntry = 0x1010;

    // One row serves both sides: SyntheticImage writes it into a section header and
    // ReadsHeadersAndSections expects it back. Rows are initialised by position and the numbers
    // share one type, so reordering the fields would change their meaning without a compile error.
    struct SectionLayout
    {
        const char* name;
        std::uint32_t va, vsize, raw, rawSize, flags;
    };
    // .text: raw data longer than its virtual size (the tail must not be mapped);
    // .data: virtual size longer than the raw data (the rest must be zero);
    // .bss: no raw data; .rsrc: the resource tree below.
    constexpr SectionLayout kSections[] = {
        {".text", 0x1000, 0x180, 0x400, 0x200, 0x60000020},
        {".data", 0x2000, 0x300, 0x600, 0x200, 0xC0000040},
        {".bss", 0x3000, 0x100, 0, 0, 0xC0000080},
        {".rsrc", 0x4000, 0x200, 0x800, 0x200, 0x40000040},
    };
    // File offset of a section header, 40 bytes apiece: index 3 (.rsrc) gives 0x188 + 120 = 0x200.
    // The tests add a field's offset to it: 8 virtual size, 12 virtual address, 16 raw size, 20
    // raw offset.
    std::size_t SectionHeader(std::size_t index) { return kTable + index * 40; }

    // The resource tree, as offsets from the start of .rsrc (RVA 0x4000, file 0x800).
    constexpr std::uint32_t kRsrcRva = 0x4000;
    // A place in the tree has three addresses: tree offset 0xA0 is file offset 0x8A0 and RVA
    // 0x40A0. Directory entries hold tree offsets, while data entries hold RVAs, so the two bases
    // must not be mixed.
    constexpr std::size_t kRsrcFile = 0x800;
    // The high bit of a directory entry's second word marks the target as another directory
    // instead of a data entry. In the first word the same bit marks a string name instead of a
    // numeric id.
    constexpr std::uint32_t kDir = 0x80000000u;
    constexpr std::size_t kRootTypeStringEntry = 0x10;   // type 6 -> 0x60
    constexpr std::size_t kRootTypeVersionEntry = 0x18;  // type 16 -> 0x20
    // A directory is a 16-byte header followed by 8-byte entries, so the one at 0x20 has its entry
    // at 0x30, and the one at 0x38 has its entry at 0x48. The blocks are packed end to end:
    // growing one means moving those behind it.
    constexpr std::size_t kNameDir = 0x20;               // one id -> 0x38
    constexpr std::size_t kNameEntry = 0x30;
    constexpr std::size_t kLanguageEntry = 0x48;         // 0x409 -> data entry 0x50
    // A data entry takes 16 bytes, so this one ends at 0x60, where the name directory of type 6
    // begins.
    constexpr std::size_t kVersionDataEntry = 0x50;
    constexpr std::size_t kVersionData = 0xA0;
    constexpr std::uint32_t kVersionDataSize = 0x20;
    constexpr std::size_t kStringData = 0xC0;

    // Builds a fresh, valid image on each call, so a test can damage its copy without affecting
    // another. Fields not written here remain zero.
    Bytes SyntheticImage()
    {
        // The zero fill also supplies the padding of section names, the header gap, and the
        // named-entry counts of the resource directories.
        Bytes b(kFileSize, 0);
        b[0] = 'M';
        b[1] = 'Z';
        Put32(b, 0x3C, kPe);
        std::memcpy(&b[kPe], "PE\0\0", 4);
        // COFF fields: machine, section count at +2, optional header size at +16, characteristics
        // at +18. The reader finds the section table through the optional header size, so that
        // value has to match kTable.
        Put16(b, kCoff + 0, 0x8664);
        Put16(b, kCoff + 2, static_cast<std::uint16_t>(std::size(kSections)));
        Put16(b, kCoff + 16, kOptSize);
        Put16(b, kCoff + 18, 0x2022);
        // 0x20B is the PE32+ magic. It fixes the layout of what follows: an 8-byte image base at
        // +24 and the directory count at +108.
        Put16(b, kOpt + 0, 0x20B);
        Put32(b, kOpt + 16, kEntry);
        Put64(b, kOpt + 24, kImageBase);
        Put32(b, kOpt + 32, 0x1000);
        Put32(b, kOpt + 36, 0x200);
        Put32(b, kOpt + 56, kSizeOfImage);
        Put32(b, kOpt + 60, kSizeOfHeaders);
        Put32(b, kOpt + 108, 16);
        // Directories start at +112 and take 8 bytes, RVA then size; resources are index 2, hence
        // +128 and +132. ResourceDirectoryErrors patches these same two words.
        Put32(b, kOpt + 112 + 2 * 8, kRsrcRva);  // resource directory
        Put32(b, kOpt + 112 + 2 * 8 + 4, 0x100);
        for (std::size_t i = 0; i < std::size(kSections); ++i)
        {
            const SectionLayout& s = kSections[i];
            const std::size_t h = SectionHeader(i);
            // Copied without a terminator: the zero fill ends names shorter than the 8-byte field.
            // A name in kSections must not be longer than 8 characters, since the virtual size
            // follows directly.
            std::memcpy(&b[h], s.name, std::strlen(s.name));
            Put32(b, h + 8, s.vsize);
            Put32(b, h + 12, s.va);
            Put32(b, h + 16, s.rawSize);
            Put32(b, h + 20, s.raw);
            Put32(b, h + 36, s.flags);
        }
        // Section contents: a distinct byte per section, .text's unmapped tail 0xCC.
        std::fill(b.begin() + 0x400, b.begin() + 0x580, 0x11);
        // .text's virtual size is 0x180, so raw bytes from 0x400 + 0x180 = 0x580 onwards lie
        // beyond it. A different fill value makes them recognisable if they get mapped.
        std::fill(b.begin() + 0x580, b.begin() + 0x600, 0xCC);
        std::fill(b.begin() + 0x600, b.begin() + 0x800, 0x22);

        // Sets the count of id entries at +14 of a directory header. The count of named entries at
        // +12 remains zero here.
        auto dir = [&](std::size_t at, std::uint16_t ids) { Put16(b, kRsrcFile + at + 14, ids); };
        // Writes one 8-byte entry. The caller supplies the target complete with kDir when it is a
        // directory.
        auto entry = [&](std::size_t at, std::uint32_t name, std::uint32_t target) {
            Put32(b, kRsrcFile + at, name);
            Put32(b, kRsrcFile + at + 4, target);
        };
        // Writes a data entry. Its first word is an RVA in the image, unlike the tree offsets used
        // by entry().
        auto data = [&](std::size_t at, std::uint32_t rva, std::uint32_t size, std::uint32_t codePage) {
            Put32(b, kRsrcFile + at, rva);
            Put32(b, kRsrcFile + at + 4, size);
            Put32(b, kRsrcFile + at + 8, codePage);
        };
        // Type 6 comes before type 16, as ids are sorted in a directory. A reader that took the
        // first type would end up at the 'S' data.
        dir(0x00, 2);
        entry(kRootTypeStringEntry, 6, kDir | 0x60);
        entry(kRootTypeVersionEntry, 16, kDir | kNameDir);
        dir(kNameDir, 1);
        entry(kNameEntry, 1, kDir | 0x38);
        dir(0x38, 1);
        entry(kLanguageEntry, 0x409, kVersionDataEntry);
        data(kVersionDataEntry, kRsrcRva + kVersionData, kVersionDataSize, 1200);
        // The second branch has the same three levels as the version branch: type, name, language.
        // It is well formed, so following it by mistake gives a wrong result instead of an error.
        dir(0x60, 1);
        entry(0x70, 7, kDir | 0x78);
        dir(0x78, 1);
        entry(0x88, 0x409, 0x90);
        data(0x90, kRsrcRva + kStringData, 0x10, 0);
        std::fill(b.begin() + kRsrcFile + kVersionData, b.begin() + kRsrcFile + kVersionData + kVersionDataSize, 'V');
        std::fill(b.begin() + kRsrcFile + kStringData, b.begin() + kRsrcFile + kStringData + 0x10, 'S');
        return b;
    }

    // ---- fixtures -----------------------------------------------------------

    Bytes ReadFixture(const std::string& name)
    {
        // Remains empty or partial if the read fails, and is returned all the same.
        Bytes bytes;
        // EXPECT is needed here: ASSERT returns without a value, which does not compile in a
        // function that returns Bytes. Callers go on and fail at their own check of the image.
        EXPECT_EQ(Platform::ReadFileBytes(PeFixtures::Path(name), bytes), PeError::None) << name;
        return bytes;
    }

    // Creates the folder but not the file, so a name that was not written before can stand for a
    // missing file. An existing folder is no error for create_directories.
    fs::path TempPath(const std::string& name)
    {
        // A folder of its own also gives ReadFileBytes a directory path to try, through
        // parent_path().
        const fs::path dir = fs::path(::testing::TempDir()) / "lorvane-pe-test";
        fs::create_directories(dir);
        return dir / name;
    }

    // The stream closes when the function returns, so the bytes have been flushed before a test
    // reads the file back.
    void WriteFile(const fs::path& path, const Bytes& bytes)
    {
        // Binary mode keeps bytes such as 0x0A unchanged on platforms that translate line ends;
        // trunc drops what an earlier run left behind.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    // ---- tests on the synthetic image -------------------------------------

    TEST(PeImageSynthetic, ReadsHeadersAndSections)
    {
        const Bytes b = SyntheticImage();
        const PeImage image(b);
        ASSERT_TRUE(image.Ok()) << image.ErrorMessage();
        EXPECT_EQ(image.Machine(), 0x8664);
        EXPECT_EQ(image.ImageBase(), kImageBase);
        EXPECT_EQ(image.SizeOfImage(), kSizeOfImage);
        EXPECT_EQ(image.SizeOfHeaders(), kSizeOfHeaders);
        EXPECT_EQ(image.EntryPoint(), kEntry);
        EXPECT_EQ(image.Directory(2).rva, kRsrcRva);
        EXPECT_EQ(image.Directory(2).size, 0x100u);
        EXPECT_EQ(image.Directory(16).rva, 0u);  // only 16 directories exist
        // ASSERT instead of EXPECT: the loop below indexes Sections() by kSections' count and must
        // not run on a shorter list.
        ASSERT_EQ(image.Sections().size(), std::size(kSections));
        for (std::size_t i = 0; i < std::size(kSections); ++i)
        {
            const Platform::PeSection& s = image.Sections()[i];
            SCOPED_TRACE(kSections[i].name);
            EXPECT_EQ(s.name, kSections[i].name);
            EXPECT_EQ(s.virtualAddress, kSections[i].va);
            EXPECT_EQ(s.virtualSize, kSections[i].vsize);
            EXPECT_EQ(s.rawOffset, kSections[i].raw);
            EXPECT_EQ(s.rawSize, kSections[i].rawSize);
            EXPECT_EQ(s.characteristics, kSections[i].flags);
        }
        ASSERT_NE(image.FindSection(".rsrc"), nullptr);
        EXPECT_EQ(image.FindSection(".rsrc")->virtualAddress, 0x4000u);
        EXPECT_EQ(image.FindSection(".none"), nullptr);
    }

    TEST(PeImageSynthetic, EightCharacterNameHasNoTerminator)
    {
        Bytes b = SyntheticImage();
        // Fills the 8-byte name field completely. The next byte is the low byte of the virtual
        // size, which is 0x00 for 0x300, so a reader that looked for a terminator could stop there
        // by chance; the count of 8 is what bounds the name.
        std::memcpy(&b[SectionHeader(1)], ".longnam", 8);
        const PeImage image(b);
        ASSERT_TRUE(image.Ok());
        EXPECT_EQ(image.Sections()[1].name, ".longnam");
    }

    struct HeaderCase
    {
        const char* what;
        // Applied to a fresh SyntheticImage before it is parsed, so the rest of the image stays
        // valid and the expected error comes from this change alone.
        std::function<void(Bytes&)> damage;
        PeError expected;
        // A null pointer leaves the wording unchecked. ResourceDirectoryErrors uses this to tell
        // apart damages that share one error code.
        const char* message = nullptr;  // a part of the error text, when it matters
    };

    TEST(PeImageSynthetic, HeaderErrors)
    {
        // Several values sit just past a limit. SizeOfImage 0x4100 is below .rsrc's end at 0x4200;
        // raw size 0x201 gives 0x800 + 0x201 = 0xA01 in a file of 0xA00. The wrapping ones would
        // pass 32-bit arithmetic: 0xFFFFFF00 + 0x180 becomes 0x80, and 0x800 + 0xFFFFFFF0 becomes
        // 0x7F0.
        const HeaderCase cases[] = {
            {"no MZ", [](Bytes& b) { b[1] = 'X'; }, PeError::NoMzSignature},
            {"e_lfanew past the end", [](Bytes& b) { Put32(b, 0x3C, kFileSize - 2); }, PeError::TruncatedHeaders},
            {"e_lfanew at 4 GiB", [](Bytes& b) { Put32(b, 0x3C, 0xFFFFFFFF); }, PeError::TruncatedHeaders},
            {"no PE signature", [](Bytes& b) { b[kPe + 3] = 1; }, PeError::NoPeSignature},
            {"PE32 magic", [](Bytes& b) { Put16(b, kOpt, 0x10B); }, PeError::NotPe32Plus},
            {"ROM magic", [](Bytes& b) { Put16(b, kOpt, 0x107); }, PeError::NotPe32Plus},
            {"i386 machine", [](Bytes& b) { Put16(b, kCoff, 0x14C); }, PeError::NotX64},
            {"ARM64 machine", [](Bytes& b) { Put16(b, kCoff, 0xAA64); }, PeError::NotX64},
            {"optional header too short", [](Bytes& b) { Put16(b, kCoff + 16, 0x60); }, PeError::TruncatedHeaders},
            {"no optional header", [](Bytes& b) { Put16(b, kCoff + 16, 0); }, PeError::TruncatedHeaders},
            {"optional header past the end", [](Bytes& b) { Put16(b, kCoff + 16, 0xFFFF); },
             PeError::TruncatedHeaders},
            {"section table past the end", [](Bytes& b) { Put16(b, kCoff + 2, 0x100); },
             PeError::SectionTableOutsideFile},
            {"SizeOfHeaders past the end", [](Bytes& b) { Put32(b, kOpt + 60, kFileSize + 1); },
             PeError::TruncatedHeaders},
            {"SizeOfImage zero", [](Bytes& b) { Put32(b, kOpt + 56, 0); }, PeError::BadImageSize},
            {"SizeOfImage 2 GiB", [](Bytes& b) { Put32(b, kOpt + 56, 0x80000000u); }, PeError::BadImageSize},
            {"SizeOfImage below SizeOfHeaders", [](Bytes& b) { Put32(b, kOpt + 56, 0x200); }, PeError::BadImageSize},
            {"last section past SizeOfImage", [](Bytes& b) { Put32(b, kOpt + 56, 0x4100); },
             PeError::SectionOutsideImage},
            {"virtual address wraps", [](Bytes& b) { Put32(b, SectionHeader(0) + 12, 0xFFFFFF00u); },
             PeError::SectionOutsideImage},
            {"raw data at the end of the file", [](Bytes& b) { Put32(b, SectionHeader(3) + 20, kFileSize); },
             PeError::SectionDataOutsideFile},
            {"raw size wraps", [](Bytes& b) { Put32(b, SectionHeader(3) + 16, 0xFFFFFFF0u); },
             PeError::SectionDataOutsideFile},
            {"raw data one byte too long", [](Bytes& b) { Put32(b, SectionHeader(3) + 16, 0x201); },
             PeError::SectionDataOutsideFile},
        };
        for (const HeaderCase& c : cases)
        {
            SCOPED_TRACE(c.what);
            Bytes b = SyntheticImage();
            c.damage(b);
            const PeImage image(b);
            EXPECT_EQ(image.Error(), c.expected) << image.ErrorMessage();
            EXPECT_FALSE(image.Ok());
            // A refused image exposes no sections, even when the damage is in the last one and the
            // earlier headers were readable.
            EXPECT_TRUE(image.Sections().empty());
            // rfind with start position 0 can match only at the beginning, so this checks a
            // prefix: the fixed text for the code comes first, and details may follow.
            EXPECT_EQ(image.ErrorMessage().rfind(Platform::PeErrorText(c.expected), 0), 0u) << image.ErrorMessage();
            Bytes mapped;
            // The later operations have to refuse as well, so a caller that did not look at Ok()
            // gets a failure instead of a partial result.
            EXPECT_FALSE(image.Map(mapped));
            Platform::PeResource resource;
            EXPECT_NE(image.FindVersionResource(resource), PeError::None);
        }
    }

    TEST(PeImageSynthetic, TruncatedCopies)
    {
        // The lengths go through the file in layout order, ending inside one structure after
        // another. kTable + 50 holds the first 40-byte section header but only 10 bytes of the
        // second; kFileSize - 1 loses the last byte of .rsrc.
        const struct
        {
            std::size_t length;
            PeError expected;
        } cases[] = {
            {0, PeError::Empty},
            {1, PeError::NoMzSignature},
            {0x3F, PeError::TruncatedHeaders},              // DOS header
            {kPe + 3, PeError::TruncatedHeaders},           // PE signature
            {kCoff + 10, PeError::TruncatedHeaders},        // COFF header
            {kOpt + 1, PeError::TruncatedHeaders},          // optional header magic
            {kOpt + 100, PeError::TruncatedHeaders},        // optional header
            {kTable + 50, PeError::SectionTableOutsideFile},
            {kSizeOfHeaders - 1, PeError::TruncatedHeaders},  // SizeOfHeaders
            {kFileSize - 1, PeError::SectionDataOutsideFile},
        };
        const Bytes full = SyntheticImage();
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.length);
            // A new vector of just this length, not a shorter view of the full one, so the bytes
            // behind the cut do not exist in its contents.
            const Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(c.length));
            EXPECT_EQ(PeImage(cut).Error(), c.expected);
        }
        // A null pointer counts as empty whatever length comes with it.
        EXPECT_EQ(PeImage(nullptr, 100).Error(), PeError::Empty);
    }

    TEST(PeImageSynthetic, MapsSectionsAtVirtualAddresses)
    {
        const Bytes b = SyntheticImage();
        const PeImage image(b);
        ASSERT_TRUE(image.Ok());
        Bytes m;
        ASSERT_TRUE(image.Map(m));
        // Must stop the test on failure, because the checks below index m up to kSizeOfImage.
        ASSERT_EQ(m.size(), kSizeOfImage);
        // Tests the half-open range [from, to). The ranges below meet end to end, so together with
        // the two comparisons against the file they cover the whole mapped image.
        auto all = [&](std::size_t from, std::size_t to, std::uint8_t v) {
            return std::all_of(m.begin() + static_cast<std::ptrdiff_t>(from),
                               m.begin() + static_cast<std::ptrdiff_t>(to), [v](std::uint8_t x) { return x == v; });
        };
        EXPECT_TRUE(std::equal(b.begin(), b.begin() + kSizeOfHeaders, m.begin()));  // headers
        EXPECT_TRUE(all(kSizeOfHeaders, 0x1000, 0));
        EXPECT_TRUE(all(0x1000, 0x1180, 0x11));  // .text up to its virtual size ...
        EXPECT_TRUE(all(0x1180, 0x2000, 0));     // ... not its raw tail
        EXPECT_TRUE(all(0x2000, 0x2200, 0x22));  // .data raw data ...
        EXPECT_TRUE(all(0x2200, 0x3000, 0));     // ... then zeros to its virtual size
        EXPECT_TRUE(all(0x3000, 0x4000, 0));     // .bss
        // .rsrc's virtual and raw sizes are both 0x200, so it is copied whole.
        EXPECT_TRUE(std::equal(b.begin() + kRsrcFile, b.begin() + kRsrcFile + 0x200, m.begin() + 0x4000));
        EXPECT_TRUE(all(0x4200, kSizeOfImage, 0));
    }

    TEST(PeImageSynthetic, VirtualSizeZeroMeansRawSize)
    {
        Bytes b = SyntheticImage();
        Put32(b, SectionHeader(0) + 8, 0);  // .text VirtualSize 0: maps all 0x200 raw bytes
        const PeImage image(b);
        ASSERT_TRUE(image.Ok());
        Bytes m;
        ASSERT_TRUE(image.Map(m));
        // The last byte of the first fill, from file offset 0x57F. The next one comes from 0x580
        // and is mapped now, where the original size of 0x180 would have left a zero.
        EXPECT_EQ(m[0x117F], 0x11);
        EXPECT_EQ(m[0x1180], 0xCC);
        EXPECT_EQ(m[0x11FF], 0xCC);
        EXPECT_EQ(m[0x1200], 0);
    }

    TEST(PeImageSynthetic, RvaToFileOffset)
    {
        const Bytes b = SyntheticImage();
        const PeImage image(b);
        ASSERT_TRUE(image.Ok());
        // An offset is rva - section start + raw offset: 0x2100 gives 0x100 + 0x600 = 0x700. The
        // whole range has to be backed by file bytes, so 0x100 bytes from there fit up to 0x2200
        // and 0x101 do not. In 32 bits 0xFFFFFFFF + 2 would wrap to 1, inside the headers.
        const struct
        {
            std::uint32_t rva, length;
            bool ok;
            std::size_t offset;
        } cases[] = {
            {0x0, 2, true, 0x0},             // headers
            {0x3FF, 1, true, 0x3FF},         // last header byte
            {0x3FF, 2, false, 0},            // runs out of the headers
            {0x1000, 0x180, true, 0x400},    // all of .text's mapped bytes
            {0x117F, 0, true, 0x57F},        // length 0 counts as one byte
            {0x1180, 1, false, 0},           // .text raw tail beyond its virtual size
            {0x2100, 0x100, true, 0x700},    // end of .data's raw data
            {0x2100, 0x101, false, 0},       // one byte into the zero-filled part
            {0x2250, 4, false, 0},           // zero-filled part of .data
            {0x3000, 4, false, 0},           // .bss
            {0x41F0, 0x10, true, 0x9F0},     // end of .rsrc
            {0x4200, 1, false, 0},           // past the last section
            {0xFFFFFFFF, 2, false, 0},       // wraps
            {0x1000, 0xFFFFFFFF, false, 0},  // huge length
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(testing::Message() << std::hex << c.rva << "+" << c.length);
            // A value that none of the cases expects, so a call that reports success without
            // setting the offset is noticed.
            std::size_t offset = 12345;
            EXPECT_EQ(image.RvaToFileOffset(c.rva, c.length, offset), c.ok);
            if (c.ok)
            {
                EXPECT_EQ(offset, c.offset);
            }
        }
    }

    TEST(PeImageSynthetic, FindsVersionResourceByTypeNotPosition)
    {
        const Bytes b = SyntheticImage();
        const PeImage image(b);
        Platform::PeResource r;
        ASSERT_EQ(image.FindVersionResource(r), PeError::None) << image.ResourceErrorMessage();
        EXPECT_EQ(r.rva, kRsrcRva + kVersionData);
        // The RVA translated to the file: 0x40A0 - 0x4000 + 0x800 = 0x8A0. The byte there is 'V';
        // the type 6 data would show 'S' and a size of 0x10.
        EXPECT_EQ(r.offset, kRsrcFile + kVersionData);
        EXPECT_EQ(r.size, kVersionDataSize);
        EXPECT_EQ(r.codePage, 1200u);
        EXPECT_EQ(b[r.offset], 'V');
    }

    // Which version resource is read, as Windows' version functions choose
    // it: the name VS_VERSION_INFO (id 1), else the first; the neutral
    // language, else US English, else the first, whatever the directory's
    // order. Every language entry leads to a data entry of its own size.
    TEST(PeImageSynthetic, VersionResourceChosenByNameThenLanguage)
    {
        // The low bits are the tree offset of the name string. 0x1F0 is within .rsrc and behind
        // the largest tree built below, which ends at 0x188, so the string place does not overlap
        // an entry.
        constexpr std::uint32_t kNamed = kDir | 0x1F0;  // a name given as a string
        const struct
        {
            const char* what;
            std::vector<std::vector<std::uint32_t>> names;  // per name entry: its languages
            std::vector<std::uint32_t> nameIds;
            // The count runs on across the names. In the last case name 3 owns entry 0 and name 1
            // owns entries 1 (0x401) and 2 (neutral), so 2 is chosen and the size found must be 3.
            std::uint32_t chosen;                           // data entries count from 0, in order
        } cases[] = {
            {"one of each", {{0x409}}, {1}, 0},
            {"US English after others", {{0x401, 0x407, 0x409}}, {1}, 2},
            {"neutral before US English, wherever it stands", {{0x407, 0x409, 0x000}}, {1}, 2},
            {"neutral first", {{0x000, 0x409}}, {1}, 0},
            {"neither: the first", {{0x401, 0x407}}, {1}, 0},
            {"id 1 after a named entry", {{0x409}, {0x409}}, {kNamed, 1}, 1},
            {"id 1 after id 2", {{0x409}, {0x409}}, {2, 1}, 1},
            {"no id 1: the first name", {{0x409}, {0x409}}, {kNamed, 2}, 0},
            {"id 1, then by language", {{0x409}, {0x401, 0x000}}, {3, 1}, 2},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.what);
            Bytes b = SyntheticImage();
            // The tree from +0x100 of .rsrc: the name directory, one language
            // directory per name, then the data entries.
            std::size_t at = 0x100;
            // Starts behind the original tree, whose last data ends at 0xD0. It also lies past the
            // directory's declared size of 0x100, so finding it requires a reader that limits the
            // walk by the section and not by that size.
            const std::size_t nameDir = at;
            // Named and id entries have separate counts in the header, and named ones stand first.
            // Rows in cases that use kNamed therefore list it before the numeric ids.
            const auto named = static_cast<std::uint16_t>(
                std::count_if(c.nameIds.begin(), c.nameIds.end(), [](std::uint32_t id) { return (id & kDir) != 0; }));
            Put16(b, kRsrcFile + nameDir + 12, named);
            Put16(b, kRsrcFile + nameDir + 14, static_cast<std::uint16_t>(c.names.size() - named));
            // Reserves the directory's header and entries before its children are placed; the
            // entries are filled in later, once the children's offsets are known.
            at += 16 + 8 * c.names.size();
            // Remembers where each language directory went, so the second pass can link the names
            // to them.
            std::vector<std::size_t> languageDirs;
            for (const auto& languages : c.names)
            {
                languageDirs.push_back(at);
                Put16(b, kRsrcFile + at + 14, static_cast<std::uint16_t>(languages.size()));
                at += 16 + 8 * languages.size();
            }
            // Numbers the data entries over all names. It is not reset per name, which is what
            // makes chosen unambiguous.
            std::uint32_t data = 0;
            for (std::size_t n = 0; n < c.names.size(); ++n)
            {
                Put32(b, kRsrcFile + nameDir + 16 + 8 * n, c.nameIds[n]);
                Put32(b, kRsrcFile + nameDir + 16 + 8 * n + 4, kDir | static_cast<std::uint32_t>(languageDirs[n]));
                // One step per language: its entry, the running data number and the 16-byte data
                // entry at the current offset advance together.
                for (std::size_t l = 0; l < c.names[n].size(); ++l, ++data, at += 16)
                {
                    Put32(b, kRsrcFile + languageDirs[n] + 16 + 8 * l, c.names[n][l]);
                    Put32(b, kRsrcFile + languageDirs[n] + 16 + 8 * l + 4, static_cast<std::uint32_t>(at));
                    // The data entries share the same bytes, so the size alone tells which was
                    // picked. It starts at 1 because a size of 0 is reported as NoVersionResource.
                    Put32(b, kRsrcFile + at, kRsrcRva + kVersionData);
                    Put32(b, kRsrcFile + at + 4, 1 + data);
                }
            }
            // .rsrc has 0x200 raw bytes and ends the file, so a larger tree would need a larger
            // image.
            ASSERT_LE(at, 0x200u);
            // Hooks the new tree in under type 16. The original name directory at 0x20 is still in
            // the file, but nothing leads to it any more.
            Put32(b, kRsrcFile + kRootTypeVersionEntry + 4, kDir | static_cast<std::uint32_t>(nameDir));

            const PeImage image(b);
            ASSERT_TRUE(image.Ok()) << image.ErrorMessage();
            Platform::PeResource r;
            ASSERT_EQ(image.FindVersionResource(r), PeError::None) << image.ResourceErrorMessage();
            EXPECT_EQ(r.size, 1 + c.chosen);
        }
    }

    TEST(PeImageSynthetic, ResourceDirectoryErrors)
    {
        // Turns a tree offset into a file offset. The cases below capture it by reference, which
        // holds because they are used up within this function.
        auto at = [](std::size_t rsrcOffset) { return kRsrcFile + rsrcOffset; };
        // Entry + 4 is the target word. Limits are those of the section: 0x40 named plus 2 id
        // entries need 16 + 66 * 8 = 0x220 bytes of 0x200; a data entry at 0x1F8 would end at
        // 0x208; data at 0x41F0 with size 0x20 would end at 0x4210, past 0x4200. Targets that lead
        // back to a directory already passed must end in an error and not a loop.
        const HeaderCase cases[] = {
            {"no resource directory", [](Bytes& b) { Put32(b, kOpt + 112 + 16, 0); }, PeError::NoResources},
            {"resource directory of size 0", [](Bytes& b) { Put32(b, kOpt + 112 + 20, 0); }, PeError::NoResources},
            {"fewer directories than the resource one", [](Bytes& b) { Put32(b, kOpt + 108, 2); },
             PeError::NoResources},
            {"resource directory in .bss", [](Bytes& b) { Put32(b, kOpt + 112 + 16, 0x3000); },
             PeError::BadResourceDirectory},
            {"no type 16", [&](Bytes& b) { Put32(b, at(kRootTypeVersionEntry), 17); }, PeError::NoVersionResource},
            {"a named type is not type 16", [&](Bytes& b) { Put32(b, at(kRootTypeVersionEntry), kDir | 16); },
             PeError::NoVersionResource},
            {"root entry count past the section", [&](Bytes& b) { Put16(b, at(14), 0xFFFF); },
             PeError::BadResourceDirectory},
            {"named entries counted too", [&](Bytes& b) { Put16(b, at(12), 0x40); }, PeError::BadResourceDirectory},
            {"type 16 is data, not a directory", [&](Bytes& b) { Put32(b, at(kRootTypeVersionEntry + 4), kNameDir); },
             PeError::BadResourceDirectory},
            {"type 16 directory far outside", [&](Bytes& b) { Put32(b, at(kRootTypeVersionEntry + 4), kDir | 0x7FFFFFF0); },
             PeError::BadResourceDirectory},
            {"type 16 directory points at the root", [&](Bytes& b) { Put32(b, at(kRootTypeVersionEntry + 4), kDir); },
             PeError::BadResourceDirectory, "points back"},
            {"name directory empty", [&](Bytes& b) { Put16(b, at(kNameDir + 14), 0); }, PeError::NoVersionResource},
            {"name entry points at itself", [&](Bytes& b) { Put32(b, at(kNameEntry + 4), kDir | kNameDir); },
             PeError::BadResourceDirectory, "points back"},
            {"name entry is data", [&](Bytes& b) { Put32(b, at(kNameEntry + 4), kVersionDataEntry); },
             PeError::BadResourceDirectory},
            {"language entry points at the root", [&](Bytes& b) { Put32(b, at(kLanguageEntry + 4), kDir); },
             PeError::BadResourceDirectory, "is a directory"},
            {"language entry points at the name directory",
             [&](Bytes& b) { Put32(b, at(kLanguageEntry + 4), kDir | kNameDir); }, PeError::BadResourceDirectory,
             "is a directory"},
            {"language entry is another directory", [&](Bytes& b) { Put32(b, at(kLanguageEntry + 4), kDir | 0x60); },
             PeError::BadResourceDirectory, "is a directory"},
            {"data entry outside", [&](Bytes& b) { Put32(b, at(kLanguageEntry + 4), 0x1F8); },
             PeError::BadResourceDirectory},
            {"data past the section", [&](Bytes& b) { Put32(b, at(kVersionDataEntry), kRsrcRva + 0x1F0); },
             PeError::ResourceDataOutsideFile},
            {"data in zero-filled memory", [&](Bytes& b) { Put32(b, at(kVersionDataEntry), 0x2280); },
             PeError::ResourceDataOutsideFile},
            {"data size wraps", [&](Bytes& b) { Put32(b, at(kVersionDataEntry + 4), 0xFFFFFFF0u); },
             PeError::ResourceDataOutsideFile},
            {"data of size 0", [&](Bytes& b) { Put32(b, at(kVersionDataEntry + 4), 0); }, PeError::NoVersionResource},
        };
        for (const HeaderCase& c : cases)
        {
            SCOPED_TRACE(c.what);
            Bytes b = SyntheticImage();
            c.damage(b);
            const PeImage image(b);
            // Damaged resources do not make the image itself invalid: headers and sections still
            // parse, and the failure is reported separately through ResourceErrorMessage().
            ASSERT_TRUE(image.Ok()) << image.ErrorMessage();
            Platform::PeResource r;
            // A marker that a failed search must leave in place; a reader that filled the result
            // before its last check would overwrite it.
            r.size = 77;
            EXPECT_EQ(image.FindVersionResource(r), c.expected) << image.ResourceErrorMessage();
            EXPECT_EQ(r.size, 77u);  // untouched on failure
            EXPECT_EQ(image.ResourceErrorMessage().rfind(Platform::PeErrorText(c.expected), 0), 0u);
            if (c.message)
            {
                EXPECT_NE(image.ResourceErrorMessage().find(c.message), std::string::npos)
                    << image.ResourceErrorMessage();
            }
        }
    }

    // ---- tests on the fixture DLLs ------------------------------------------

    const char* const kFixtures[] = {"SmoothCam.dll", "FreeVersion.dll", "GermanOnly.dll", "Host.dll",
                                     "ManyLanguages.dll", "NeutralLanguage.dll",
                                     "NoVersion.dll"};

    TEST(PeImageFixture, ParsesAndMapsEveryFixture)
    {
        REQUIRE_FIXTURES();
        for (const char* name : kFixtures)
        {
            SCOPED_TRACE(name);
            const Bytes file = ReadFixture(name);
            const PeImage image(file);
            ASSERT_TRUE(image.Ok()) << image.ErrorMessage();
#ifdef LORVANE_PE_FIXTURE_IMAGE_BASE
            EXPECT_EQ(image.ImageBase(), static_cast<std::uint64_t>(LORVANE_PE_FIXTURE_IMAGE_BASE));
#endif
            EXPECT_EQ(image.Machine(), 0x8664);
            ASSERT_NE(image.FindSection(".text"), nullptr);
            EXPECT_NE(image.FindSection(".text")->characteristics & 0x20000000u, 0u);  // executable

            Bytes m;
            ASSERT_TRUE(image.Map(m));
            // The comparisons below form iterators from section addresses, so they need the full
            // image size.
            ASSERT_EQ(m.size(), image.SizeOfImage());
            EXPECT_EQ(m[0], 'M');
            for (const Platform::PeSection& s : image.Sections())
            {
                SCOPED_TRACE(s.name);
                // Splits the section in two: the first MappedSize() bytes must equal the file, and
                // the rest up to Extent() must be zero. When it is 0, the file comparison is empty
                // and the zero check covers the whole extent.
                const std::size_t mapped = s.MappedSize();
                EXPECT_TRUE(std::equal(file.begin() + s.rawOffset, file.begin() + s.rawOffset + mapped,
                                       m.begin() + s.virtualAddress));
                EXPECT_TRUE(std::all_of(m.begin() + s.virtualAddress + mapped,
                                        m.begin() + s.virtualAddress + s.Extent(),
                                        [](std::uint8_t x) { return x == 0; }));
            }

            Platform::PeResource r;
            const PeError found = image.FindVersionResource(r);
            if (std::string(name) == "NoVersion.dll")
            {
                // This DLL lacks the resource directory itself, hence NoResources.
                // NoVersionResource is for a tree without a type 16 entry.
                EXPECT_EQ(found, PeError::NoResources);
                // r was not filled in, so the content checks below do not apply.
                continue;
            }
            ASSERT_EQ(found, PeError::None) << image.ResourceErrorMessage();
            ASSERT_NE(image.FindSection(".rsrc"), nullptr);
            // The data is a VS_VERSIONINFO: its own length fits, its key follows.
            ASSERT_GE(r.size, 6u + 32u);
            // The first 16-bit word of the block, little-endian, is its total length. The key
            // starts after three such words, at byte 6, and 16 UTF-16 characters take 32 bytes,
            // which is the minimum asserted above.
            const std::size_t length = file[r.offset] | (file[r.offset + 1] << 8);
            EXPECT_LE(length, r.size);
            // sizeof(key) is 16 and includes the terminator, so the end of the string is compared
            // too. The loop looks at the low byte of each UTF-16 unit; the last one is at 6 + 30 =
            // 36, within the 38 bytes known to exist.
            const char key[] = "VS_VERSION_INFO";
            for (std::size_t i = 0; i < sizeof(key); ++i)
                EXPECT_EQ(file[r.offset + 6 + 2 * i], static_cast<std::uint8_t>(key[i]));
        }
    }

    TEST(PeImageFixture, DamagedCopies)
    {
        REQUIRE_FIXTURES();
        const Bytes file = ReadFixture("SmoothCam.dll");
        const PeImage good(file);
        ASSERT_TRUE(good.Ok());
        const Platform::PeSection* rsrc = good.FindSection(".rsrc");
        ASSERT_NE(rsrc, nullptr);
        // Relies on FindSection returning a pointer into the Sections() array; the difference is
        // then the index of the section's header in the file.
        const std::size_t rsrcIndex = static_cast<std::size_t>(rsrc - good.Sections().data());
        // The header positions are read from the file by hand, because a linker chooses them. Two
        // bytes of e_lfanew suffice while the PE header is below 64 KiB.
        const std::size_t pe = file[0x3C] | (file[0x3D] << 8);
        const std::size_t optSize = file[pe + 20] | (file[pe + 21] << 8);
        // Signature 4 + COFF header 20 = 24 bytes, then the optional header, then 40 bytes for
        // each section before .rsrc.
        const std::size_t header = pe + 24 + optSize + rsrcIndex * 40;

        {
            SCOPED_TRACE("section header pointing past the end");
            Bytes b = file;
            // Moves the raw data offset to the file's end, so any non-zero raw size runs over. The
            // message has to name the section at fault.
            Put32(b, header + 20, static_cast<std::uint32_t>(b.size()));
            const PeImage image(b);
            EXPECT_EQ(image.Error(), PeError::SectionDataOutsideFile);
            EXPECT_NE(image.ErrorMessage().find(".rsrc"), std::string::npos) << image.ErrorMessage();
        }
        {
            SCOPED_TRACE("PE32 image");
            Bytes b = file;
            Put16(b, pe + 24, 0x10B);
            EXPECT_EQ(PeImage(b).Error(), PeError::NotPe32Plus);
        }
        // Every cut that loses part of a section's raw data or the headers is refused.
        std::size_t needed = good.SizeOfHeaders();
        // The sections need not end in file order, so the furthest end is taken. Those without raw
        // data are skipped because their offset demands no bytes; widening to size_t before adding
        // avoids a 32-bit wrap.
        for (const Platform::PeSection& s : good.Sections())
            if (s.rawSize != 0)
                needed = std::max<std::size_t>(needed, std::size_t{s.rawOffset} + s.rawSize);
        // The file may be longer than needed, as bytes can follow the last section. It must not be
        // shorter, or the copies below would read past its end.
        ASSERT_LE(needed, file.size());
        // Tries each length below 0x400 and then one in seven, which keeps the number of parses
        // down for a large DLL.
        for (std::size_t length = 0; length < needed; length += (length < 0x400 ? 1 : 7))
        {
            const Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length));
            const PeImage image(cut);
            ASSERT_FALSE(image.Ok()) << length;
        }
        // The shortest length that must be accepted. With the refusals above it shows that the
        // reader asks for neither less nor more than the headers and raw data.
        const Bytes exact(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(needed));
        EXPECT_TRUE(PeImage(exact).Ok());
    }

    TEST(PeImageFile, ReadFileBytes)
    {
        const fs::path empty = TempPath("empty.bin");
        WriteFile(empty, {});
        const fs::path garbage = TempPath("garbage.bin");
        Bytes noise(3000);
        // The pattern starts with 11, which is not 'M', so parsing it later must give
        // NoMzSignature.
        for (std::size_t i = 0; i < noise.size(); ++i)
            noise[i] = static_cast<std::uint8_t>(i * 37 + 11);
        WriteFile(garbage, noise);

        // Filled in advance, so the check after the failed read shows that old contents are
        // cleared and not left for the caller to mistake for the file.
        Bytes out{1, 2, 3};
        EXPECT_EQ(Platform::ReadFileBytes(TempPath("missing.bin").string(), out), PeError::CannotRead);
        EXPECT_TRUE(out.empty());
        const fs::path folder = empty.parent_path();
        EXPECT_EQ(Platform::ReadFileBytes(folder.string(), out), PeError::CannotRead);
        // An empty file is read successfully; it is PeImage that reports Empty.
        EXPECT_EQ(Platform::ReadFileBytes(empty.string(), out), PeError::None);
        EXPECT_TRUE(out.empty());
        EXPECT_EQ(PeImage(out).Error(), PeError::Empty);
        EXPECT_EQ(Platform::ReadFileBytes(garbage.string(), out), PeError::None);
        EXPECT_EQ(out, noise);
        EXPECT_EQ(PeImage(out).Error(), PeError::NoMzSignature);
        // The limit is inclusive: 3000 bytes are refused at 2999, with the output cleared, and
        // accepted at 3000.
        EXPECT_EQ(Platform::ReadFileBytes(garbage.string(), out, 2999), PeError::FileTooLarge);
        EXPECT_TRUE(out.empty());
        EXPECT_EQ(Platform::ReadFileBytes(garbage.string(), out, 3000), PeError::None);

        // Larger than one read chunk.
        Bytes big = SyntheticImage();
        // The image keeps its first 0xA00 bytes and the rest is 0x5A, so a chunk that is lost or
        // misplaced would change the size or the comparison.
        big.resize(200000, 0x5A);
        const fs::path bigPath = TempPath("big.bin");
        WriteFile(bigPath, big);
        EXPECT_EQ(Platform::ReadFileBytes(bigPath.string(), out), PeError::None);
        EXPECT_EQ(out, big);
        EXPECT_TRUE(PeImage(out).Ok());  // trailing data after the sections is allowed
    }
}
