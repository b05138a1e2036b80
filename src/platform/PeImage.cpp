// Portable PE32+ reader. All multi-byte fields are little-endian and read byte
// by byte; every offset is checked against the buffer in 64-bit arithmetic
// before it is used.
#include "platform/PeImage.h"

#include "platform/PeBytes.h"
#include "platform/WholeFile.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace Platform
{
    namespace
    {
        // Layout of the headers (offsets from the start of each header).
        constexpr std::size_t kDosHeaderSize = 0x40;
        constexpr std::size_t kDosPeOffset = 0x3C;  // e_lfanew
        constexpr std::size_t kCoffHeaderSize = 20;
        constexpr std::size_t kCoffMachine = 0;
        constexpr std::size_t kCoffSectionCount = 2;
        constexpr std::size_t kCoffOptionalSize = 16;
        constexpr std::size_t kOptMagic = 0;
        constexpr std::size_t kOptEntryPoint = 16;
        constexpr std::size_t kOptImageBase = 24;
        constexpr std::size_t kOptSizeOfImage = 56;
        constexpr std::size_t kOptSizeOfHeaders = 60;
        constexpr std::size_t kOptDirectoryCount = 108;
        // Also the smallest optional header Parse() accepts: the last fixed field, the directory
        // count, fills bytes 108 to 111.
        constexpr std::size_t kOptDirectories = 112;  // fixed part of the PE32+ optional header
        constexpr std::size_t kMaxDirectories = 16;
        constexpr std::size_t kSectionHeaderSize = 40;

        using namespace PeBytes;
    }

    // The switch has no default, so a value outside the enumeration falls through to the final
    // return and the result is never null.
    const char* PeErrorText(PeError error)
    {
        switch (error)
        {
        case PeError::None: return "no error";
        case PeError::CannotRead: return "the file cannot be read";
        case PeError::FileTooLarge: return "the file is too large";
        case PeError::Empty: return "the file is empty";
        case PeError::NoMzSignature: return "not a PE file: no MZ signature";
        case PeError::NoPeSignature: return "not a PE file: no PE signature";
        case PeError::NotPe32Plus: return "not a PE32+ image";
        case PeError::NotX64: return "not an x64 image";
        case PeError::TruncatedHeaders: return "the headers are truncated";
        case PeError::SectionTableOutsideFile: return "the section table lies outside the file";
        case PeError::SectionDataOutsideFile: return "a section's raw data lies outside the file";
        case PeError::SectionOutsideImage: return "a section lies outside the image";
        case PeError::BadImageSize: return "the size of the image is invalid";
        case PeError::NoResources: return "the image has no resources";
        case PeError::NoVersionResource: return "the image has no version resource";
        case PeError::BadResourceDirectory: return "the resource directory is malformed";
        case PeError::ResourceDataOutsideFile: return "the resource data lies outside the file";
        }
        return "unknown error";
    }

    // Only the pointer is kept and Map() copies from it later, so the buffer must outlive the
    // image and stay unchanged. A null pointer is given size 0, which Parse() reports as Empty
    // whatever size was passed.
    PeImage::PeImage(const std::uint8_t* data, std::size_t size) : m_Data(data), m_Size(data ? size : 0)
    {
        Parse();
    }

    // Dropping both tables means a rejected image never exposes the sections read before the bad
    // one. The plain header fields keep whatever Parse() had stored by then, so their values mean
    // nothing unless parsing succeeded.
    PeError PeImage::Fail(PeError error, std::string message)
    {
        m_Error = error;
        m_ErrorMessage = PeErrorText(error);
        if (!message.empty())
            m_ErrorMessage += ": " + message;
        m_Sections.clear();
        m_Directories.clear();
        return error;
    }

    // Unlike Fail(), this leaves m_Error and the tables alone: an image without usable resources
    // is still a valid image that can be mapped and searched.
    PeError PeImage::ResourceFail(PeError error, std::string message) const
    {
        m_ResourceErrorMessage = PeErrorText(error);
        if (!message.empty())
            m_ResourceErrorMessage += ": " + message;
        return error;
    }

    // Checks run from the front of the file to the back, and each one proves the bytes that the
    // next reads depend on, so their order matters. The first failure ends parsing and decides
    // which error is reported.
    void PeImage::Parse()
    {
        const std::uint8_t* d = m_Data;
        const std::size_t size = m_Size;

        if (size == 0)
        {
            Fail(PeError::Empty, {});
            return;
        }
        // The length test must come first, or a one-byte file would be read past its end. A
        // ten-byte file starting with MZ passes here and is reported as truncated by the next
        // check.
        if (size < 2 || d[0] != 'M' || d[1] != 'Z')
        {
            Fail(PeError::NoMzSignature, {});
            return;
        }
        if (size < kDosHeaderSize)
        {
            Fail(PeError::TruncatedHeaders, Format("DOS header needs 0x%zX bytes, the file has 0x%zX", kDosHeaderSize, size));
            return;
        }

        // Widened to 64 bits so that adding header sizes cannot wrap: an offset of 0xFFFFFFFF plus
        // 4 stays a large number that Fits() rejects, instead of becoming 3.
        const std::uint64_t pe = Read32(d + kDosPeOffset);
        if (!Fits(pe, 4, size))
        {
            Fail(PeError::TruncatedHeaders,
                 Format("PE signature at 0x%llX lies past the end of the file (0x%zX bytes)",
                        static_cast<unsigned long long>(pe), size));
            return;
        }
        if (std::memcmp(d + pe, "PE\0\0", 4) != 0)
        {
            Fail(PeError::NoPeSignature, Format("at 0x%llX", static_cast<unsigned long long>(pe)));
            return;
        }

        const std::uint64_t coff = pe + 4;
        if (!Fits(coff, kCoffHeaderSize, size))
        {
            Fail(PeError::TruncatedHeaders, "COFF header past the end of the file");
            return;
        }
        const std::uint16_t machine = Read16(d + coff + kCoffMachine);
        const std::uint16_t sectionCount = Read16(d + coff + kCoffSectionCount);
        const std::uint16_t optionalSize = Read16(d + coff + kCoffOptionalSize);

        const std::uint64_t opt = coff + kCoffHeaderSize;
        // Only the two magic bytes are required at this point, so a PE32 file, whose optional
        // header is laid out differently, is named as such before any size rule for PE32+ is
        // applied.
        if (optionalSize < 2 || !Fits(opt, 2, size))
        {
            Fail(PeError::TruncatedHeaders, "no optional header");
            return;
        }
        const std::uint16_t magic = Read16(d + opt + kOptMagic);
        if (magic != kPe32PlusMagic)
        {
            Fail(PeError::NotPe32Plus, Format(magic == 0x10B ? "PE32 image (optional header magic 0x%X)"
                                                             : "optional header magic 0x%X",
                                              magic));
            return;
        }
        // Tested after the magic, so an ordinary 32-bit x86 image is reported as NotPe32Plus and
        // not as NotX64.
        if (machine != kPeMachineX64)
        {
            Fail(PeError::NotX64, Format("machine 0x%X", machine));
            return;
        }
        if (optionalSize < kOptDirectories)
        {
            Fail(PeError::TruncatedHeaders,
                 Format("optional header of 0x%X bytes is shorter than 0x%zX", optionalSize, kOptDirectories));
            return;
        }
        if (!Fits(opt, optionalSize, size))
        {
            Fail(PeError::TruncatedHeaders,
                 Format("optional header (0x%X bytes at 0x%llX) past the end of the file (0x%zX bytes)", optionalSize,
                        static_cast<unsigned long long>(opt), size));
            return;
        }

        // The optional header is now known to hold at least 112 bytes inside the buffer, which
        // covers each fixed field read below without a further check.
        m_Machine = machine;
        m_EntryPoint = Read32(d + opt + kOptEntryPoint);
        m_ImageBase = Read64(d + opt + kOptImageBase);
        m_SizeOfImage = Read32(d + opt + kOptSizeOfImage);
        m_SizeOfHeaders = Read32(d + opt + kOptSizeOfHeaders);

        std::uint64_t directoryCount = Read32(d + opt + kOptDirectoryCount);
        // The stored count is limited twice: to 16, then to the entries the optional header has
        // room for. With an optional header of 240 bytes the room is (240 - 112) / 8 = 16; with
        // 128 bytes it is 2, even if the count says 16.
        if (directoryCount > kMaxDirectories)
            directoryCount = kMaxDirectories;
        const std::uint64_t directoryRoom = (optionalSize - kOptDirectories) / 8;
        if (directoryCount > directoryRoom)
            directoryCount = directoryRoom;
        m_Directories.clear();
        for (std::uint64_t i = 0; i < directoryCount; ++i)
        {
            const std::uint8_t* entry = d + opt + kOptDirectories + i * 8;
            m_Directories.push_back({Read32(entry), Read32(entry + 4)});
        }

        // The table starts after the declared optional header size, not after the last directory
        // read. With the PE signature at 0x80, the COFF header is at 0x84, the optional header at
        // 0x98, and a size of 0xF0 puts the table at 0x188.
        const std::uint64_t table = opt + optionalSize;
        const std::uint64_t tableSize = static_cast<std::uint64_t>(sectionCount) * kSectionHeaderSize;
        if (!Fits(table, tableSize, size))
        {
            Fail(PeError::SectionTableOutsideFile,
                 Format("%u entries at 0x%llX reach past the end of the file (0x%zX bytes)", sectionCount,
                        static_cast<unsigned long long>(table), size));
            return;
        }
        if (m_SizeOfHeaders > size)
        {
            Fail(PeError::TruncatedHeaders,
                 Format("SizeOfHeaders 0x%X exceeds the file (0x%zX bytes)", m_SizeOfHeaders, size));
            return;
        }
        // Map() allocates SizeOfImage bytes and copies the headers into them, so the size must be
        // non-zero, within the allocation limit and no smaller than the headers.
        if (m_SizeOfImage == 0 || m_SizeOfImage > kPeMaxImageSize || m_SizeOfImage < m_SizeOfHeaders)
        {
            Fail(PeError::BadImageSize,
                 Format("SizeOfImage 0x%X (SizeOfHeaders 0x%X)", m_SizeOfImage, m_SizeOfHeaders));
            return;
        }

        m_Sections.clear();
        m_Sections.reserve(sectionCount);
        for (std::uint16_t i = 0; i < sectionCount; ++i)
        {
            const std::uint8_t* h = d + table + static_cast<std::size_t>(i) * kSectionHeaderSize;
            PeSection s;
            std::size_t nameLength = 0;
            // The name field is eight bytes padded with zeros, and a name that uses all eight has
            // no terminator, so the scan needs its own limit.
            while (nameLength < 8 && h[nameLength] != 0)
                ++nameLength;
            s.name.assign(reinterpret_cast<const char*>(h), nameLength);
            s.virtualSize = Read32(h + 8);
            s.virtualAddress = Read32(h + 12);
            s.rawSize = Read32(h + 16);
            s.rawOffset = Read32(h + 20);
            s.characteristics = Read32(h + 36);

            // A section without raw data may carry any raw offset, so the offset is checked only
            // when there are bytes to read.
            if (s.rawSize != 0 && !Fits(s.rawOffset, s.rawSize, size))
            {
                Fail(PeError::SectionDataOutsideFile,
                     Format("section %u (%s): raw data 0x%X+0x%X lies outside the file (0x%zX bytes)", i,
                            s.name.c_str(), s.rawOffset, s.rawSize, size));
                return;
            }
            // Keeps the copies in Map() inside its buffer. A section at 0x3000 with an extent of
            // 0x1000 needs a SizeOfImage of at least 0x4000.
            if (!Fits(s.virtualAddress, s.Extent(), m_SizeOfImage))
            {
                Fail(PeError::SectionOutsideImage,
                     Format("section %u (%s): 0x%X+0x%X lies outside SizeOfImage 0x%X", i, s.name.c_str(),
                            s.virtualAddress, s.Extent(), m_SizeOfImage));
                return;
            }
            m_Sections.push_back(std::move(s));
        }
        m_Error = PeError::None;
        m_ErrorMessage.clear();
    }

    // The match is exact and case-sensitive, and the first in table order wins when names repeat.
    // The pointer refers into m_Sections, so it must not be used after the image is gone.
    const PeSection* PeImage::FindSection(std::string_view name) const
    {
        for (const PeSection& s : m_Sections)
            if (s.name == name)
                return &s;
        return nullptr;
    }

    // An index past the stored entries yields a default entry, so callers need not know how many
    // directories the file really has.
    PeDirectory PeImage::Directory(std::size_t index) const
    {
        return index < m_Directories.size() ? m_Directories[index] : PeDirectory{};
    }

    // The whole range must lie in the file-backed bytes of one section, or in the headers; a range
    // crossing from one section into the next is refused. On failure the offset is left as it was.
    bool PeImage::RvaToFileOffset(std::uint32_t rva, std::uint32_t length, std::size_t& offset) const
    {
        if (!Ok())
            return false;
        // A zero length is treated as one byte, so the address itself must be backed by the file;
        // otherwise the address just past a section's end would be accepted.
        const std::uint64_t count = length == 0 ? 1 : length;
        for (const PeSection& s : m_Sections)
        {
            // The comparison guards the unsigned subtraction from wrapping. For a section at
            // 0x1000 with raw offset 0x400, address 0x1010 gives file offset 0x410.
            if (rva >= s.virtualAddress && Fits(rva - s.virtualAddress, count, s.MappedSize()))
            {
                offset = static_cast<std::size_t>(s.rawOffset) + (rva - s.virtualAddress);
                return true;
            }
        }
        // SizeOfHeaders was checked against the file size while parsing.
        if (Fits(rva, count, m_SizeOfHeaders))
        {
            // Headers are mapped at the start of the image unchanged, so address and file offset
            // are equal.
            offset = rva;
            return true;
        }
        return false;
    }

    // Builds the layout the image has in memory, so an index into the output is an address
    // relative to the image base. No relocations or imports are applied.
    bool PeImage::Map(std::vector<std::uint8_t>& out) const
    {
        if (!Ok())
            return false;
        try
        {
            // The zero fill supplies the gaps between sections and any part of a section that has
            // no bytes in the file.
            out.assign(m_SizeOfImage, 0);
        }
        catch (const std::bad_alloc&)
        {
            out.clear();
            return false;
        }
        // Parsing proved SizeOfHeaders <= file size and <= SizeOfImage, each
        // section's raw data inside the file and its extent inside the image.
        std::memcpy(out.data(), m_Data, m_SizeOfHeaders);
        // Sections are copied after the headers and in table order, so where ranges overlap the
        // later copy wins.
        for (const PeSection& s : m_Sections)
        {
            const std::uint32_t count = s.MappedSize();
            // With nothing to copy the raw offset must not be used: parsing does not check it for
            // a section without raw data, and it may point past the buffer.
            if (count != 0)
                std::memcpy(out.data() + s.virtualAddress, m_Data + s.rawOffset, count);
        }
        return true;
    }

    PeError ReadFileBytes(const std::string& path, std::vector<std::uint8_t>& out, std::size_t maxSize)
    {
        out.clear();
        switch (ReadWholeFile(path, out, maxSize).code)
        {
        case ReadStatus::Code::Ok: return PeError::None;
        case ReadStatus::Code::CannotOpen:
        case ReadStatus::Code::CannotRead: return PeError::CannotRead;
        case ReadStatus::Code::TooLarge:
        case ReadStatus::Code::OutOfMemory: break;
        }
        // Running out of memory is reported as a file too large, so this result does not prove
        // that maxSize was exceeded.
        return PeError::FileTooLarge;
    }
}
