#include "GameCodeBuilder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace StandIn::GameCodeBuild
{
    Builder::Builder(SyntheticImage& image) : m_Image(image), m_Base(image.Base())
    {
        for (const auto& r : image.PlantedRanges())
            m_Used.push_back({r.begin, r.end});
        Sort();
    }

    std::uintptr_t Builder::ThunkBody(const GameEntryPoint& entry) const
    {
        const std::uintptr_t thunk = Resolved(entry);
        std::int32_t rel = 0;
        std::memcpy(&rel, Ptr(thunk + Scanner::kThunkJumpField), 4);
        return static_cast<std::uintptr_t>(static_cast<std::int64_t>(thunk + Scanner::kThunkLength) + rel);
    }

    std::size_t Builder::Room(std::uintptr_t offset, std::size_t limit) const
    {
        for (const Used& u : m_Used)
        {
            if (u.end <= offset)
                continue;
            if (u.begin <= offset)
                return 0;
            return std::min<std::size_t>(limit, u.begin - offset);
        }
        return limit;
    }

    void Builder::Take(std::uintptr_t offset, std::size_t length, const std::string& what)
    {
        if (length == 0)
            return;
        if (Room(offset, length) < length)
            throw std::logic_error("stand-in code: " + what + " overlaps planted bytes at offset " + Hex(offset));
        // The code section is written up to CodeEnd(); nothing may lie past it.
        if (offset + length > m_Image.CodeEnd())
            throw std::logic_error("stand-in code: " + what + " lies past the code section");
        m_Used.push_back({offset, offset + length});
        Sort();
    }

    void Builder::Fill(std::uintptr_t offset, std::size_t length, const std::string& what)
    {
        Take(offset, length, what);
        std::memset(Ptr(offset), 0xCC, length);
    }

    void Builder::PutRel32(std::uintptr_t field, std::uintptr_t target, std::uintptr_t next)
    {
        const std::int64_t d = static_cast<std::int64_t>(target) - static_cast<std::int64_t>(next);
        if (d < INT32_MIN || d > INT32_MAX)
            throw std::logic_error("stand-in code: displacement out of reach at " + Hex(field));
        const auto value = static_cast<std::int32_t>(d);
        std::memcpy(Ptr(field), &value, 4);
    }

    void Builder::Finish()
    {
        std::memcpy(m_Directory.magic, kDirectoryMagic, sizeof m_Directory.magic);
        for (std::uint32_t r = 0; r < kRoutineCount; ++r)
            if (m_Directory.routine[r] == 0)
                throw std::logic_error(std::string("stand-in code: no routine for ") + kRoutineSites[r]);
        Take(kDirectoryOffset, sizeof(Directory), "the directory");
        std::memcpy(Ptr(kDirectoryOffset), &m_Directory, sizeof(Directory));

        // The planted code must leave every signature where it was.
        const auto probes = EntryPoints::TryResolveAll(m_Image.Span());
        for (std::size_t i = 0; i < probes.size(); ++i)
        {
            const auto& expected = m_Image.Expected(i);
            if (!expected.present)
                continue;
            if (probes[i].resolution.status != Scanner::Status::Found ||
                probes[i].resolution.address != expected.address)
                throw std::logic_error(std::string("stand-in code: the planted code changed the signature of ") +
                                       probes[i].entry->Name());
        }
    }

    std::string Builder::Hex(std::uintptr_t value)
    {
        char text[32];
        std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
        return text;
    }

    void Builder::Sort()
    {
        std::sort(m_Used.begin(), m_Used.end(), [](const Used& a, const Used& b) { return a.begin < b.begin; });
    }
}
