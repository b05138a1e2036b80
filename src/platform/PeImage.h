// A portable reader of PE32+ (x64) images held in memory: headers, section
// table, mapping at virtual addresses and the version resource's location.
// Every read is bounds-checked against the bytes given; nothing here trusts an
// offset, a size or a count taken from the file.
// The headers and the mapping are PeImage.cpp's, the walk to the version
// resource PeVersionResource.cpp's; files are read through WholeFile.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Platform
{
    enum class PeError
    {
        None,
        CannotRead,            // the file could not be opened or read (missing, a folder, ...)
        FileTooLarge,          // larger than ReadFileBytes accepts
        Empty,                 // no bytes at all
        NoMzSignature,         // not a PE file: no "MZ"
        NoPeSignature,         // not a PE file: no "PE\0\0" where the DOS header points
        NotPe32Plus,           // optional header magic is not 0x20B (e.g. a PE32 image)
        NotX64,                // machine is not x64 (0x8664)
        TruncatedHeaders,      // DOS, COFF or optional header, or SizeOfHeaders, past the end of the file
        SectionTableOutsideFile,
        SectionDataOutsideFile,
        SectionOutsideImage,   // a section's virtual range reaches past SizeOfImage
        BadImageSize,          // SizeOfImage zero, smaller than the headers or implausibly large
        NoResources,           // no resource directory
        NoVersionResource,     // resource directory without an RT_VERSION entry
        BadResourceDirectory,  // resource directory entries outside the file, wrong kind, or looping
        ResourceDataOutsideFile,
    };

    // A short fixed text for each error ("not a PE file: no MZ signature").
    const char* PeErrorText(PeError error);

    struct PeSection
    {
        std::string name;  // the 8-byte name field up to its first NUL
        std::uint32_t virtualAddress = 0;
        std::uint32_t virtualSize = 0;  // as stored (0 means: as large as the raw data)
        std::uint32_t rawOffset = 0;
        std::uint32_t rawSize = 0;
        std::uint32_t characteristics = 0;

        // Size of the section in memory: VirtualSize, or SizeOfRawData when that is 0.
        std::uint32_t Extent() const { return virtualSize != 0 ? virtualSize : rawSize; }
        // Bytes of raw data the loader maps: the raw data clipped to the extent.
        std::uint32_t MappedSize() const { return rawSize < Extent() ? rawSize : Extent(); }
    };

    struct PeDirectory
    {
        std::uint32_t rva = 0;
        std::uint32_t size = 0;
    };

    // Where a resource's data lies in the file.
    struct PeResource
    {
        std::size_t offset = 0;  // file offset of the data
        std::uint32_t size = 0;
        std::uint32_t rva = 0;
        std::uint32_t codePage = 0;
    };

    inline constexpr std::uint16_t kPeMachineX64 = 0x8664;
    inline constexpr std::uint16_t kPe32PlusMagic = 0x20B;
    inline constexpr std::size_t kPeResourceDirectory = 2;
    inline constexpr std::uint32_t kPeResourceVersion = 16;  // RT_VERSION
    // Largest SizeOfImage accepted, so that mapping a hostile file cannot ask
    // for an absurd allocation (the game's own image is well below 256 MiB).
    inline constexpr std::uint32_t kPeMaxImageSize = 0x40000000u;
    // Largest file ReadFileBytes reads.
    inline constexpr std::size_t kPeMaxFileSize = 0x40000000u;

    class PeImage
    {
    public:
        // Parses the image in [data, data + size). The bytes are not copied and
        // must outlive the object.
        PeImage(const std::uint8_t* data, std::size_t size);
        explicit PeImage(const std::vector<std::uint8_t>& bytes) : PeImage(bytes.data(), bytes.size()) {}

        bool Ok() const { return m_Error == PeError::None; }
        PeError Error() const { return m_Error; }
        // The error text with the offending values, e.g.
        // "section 3 (.rsrc): raw data 0x3000+0x200 lies outside the file (0x3100 bytes)".
        const std::string& ErrorMessage() const { return m_ErrorMessage; }

        // Valid only when Ok().
        std::uint16_t Machine() const { return m_Machine; }
        std::uint64_t ImageBase() const { return m_ImageBase; }
        std::uint32_t SizeOfImage() const { return m_SizeOfImage; }
        std::uint32_t SizeOfHeaders() const { return m_SizeOfHeaders; }
        std::uint32_t EntryPoint() const { return m_EntryPoint; }
        const std::vector<PeSection>& Sections() const { return m_Sections; }
        const PeSection* FindSection(std::string_view name) const;
        // The data directory at this index; zeros when the image has fewer.
        PeDirectory Directory(std::size_t index) const;

        // File offset of the bytes [rva, rva + length) (length 0 counts as 1):
        // true only when all of them lie in the file's data of one section, or
        // in the headers.
        bool RvaToFileOffset(std::uint32_t rva, std::uint32_t length, std::size_t& offset) const;

        // The image as the loader lays it out: SizeOfImage zero bytes, the
        // headers at 0 and each section's raw data (clipped to its extent) at
        // its virtual address. False when not Ok() or the memory is not there.
        bool Map(std::vector<std::uint8_t>& out) const;

        // The RT_VERSION resource Windows' version functions read: under type
        // 16 the id VS_VERSION_INFO (1), or the first name or id when there is
        // none; of its languages the neutral one (0), else US English
        // (0x409), else the first. (Windows tries the user's languages after
        // the neutral one; a portable reader does not know them.) The walk is
        // exactly three levels deep and refuses a subdirectory that points
        // back at one of its ancestors, so no directory can make it loop.
        PeError FindVersionResource(PeResource& out) const;
        // The text of the last FindVersionResource failure, with values.
        const std::string& ResourceErrorMessage() const { return m_ResourceErrorMessage; }

    private:
        PeError Fail(PeError error, std::string message);
        PeError ResourceFail(PeError error, std::string message) const;
        void Parse();

        const std::uint8_t* m_Data = nullptr;
        std::size_t m_Size = 0;
        PeError m_Error = PeError::None;
        std::string m_ErrorMessage;
        mutable std::string m_ResourceErrorMessage;

        std::uint16_t m_Machine = 0;
        std::uint64_t m_ImageBase = 0;
        std::uint32_t m_SizeOfImage = 0;
        std::uint32_t m_SizeOfHeaders = 0;
        std::uint32_t m_EntryPoint = 0;
        std::vector<PeDirectory> m_Directories;
        std::vector<PeSection> m_Sections;
    };

    // Reads a whole file. CannotRead when it cannot be opened or read (a
    // folder, a missing file), FileTooLarge past maxSize; an empty file gives
    // None with no bytes.
    PeError ReadFileBytes(const std::string& path, std::vector<std::uint8_t>& out,
                          std::size_t maxSize = kPeMaxFileSize);
}
