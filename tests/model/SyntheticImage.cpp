/*
 * Builds a memory image that holds a signature for each entry of the game's entry table, and
 * records the address a scan should resolve for each one. PlantEntry turns an entry's rule into
 * patterns and displacements, the Planter collects the bytes they require, and Write copies them
 * into the buffer once everything is laid. Contradictions, such as two patterns that want
 * different values at one offset, throw instead of giving a wrong image. Damage is applied last,
 * to the finished bytes, and the expectations are then corrected to match.
 */
#include "SyntheticImage.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <set>
#include <stdexcept>

namespace LorvaneModel
{
    namespace
    {
        // One pattern byte: 0..255 fixed, -1 any.
        using Pattern = std::vector<int>;

        // The builder reads pattern text on its own (blank-separated "XX" or
        // "??" groups, the only shape the table uses), so a fault in the
        // scanner's parser cannot plant bytes that hide it.
        Pattern ReadPattern(const char* text)
        {
            Pattern pattern;
            const char* p = text;
            while (*p)
            {
                if (*p == ' ')
                {
                    ++p;
                    continue;
                }
                // A group must be two characters followed by a blank or the end, so "4" and "488B"
                // both throw. Testing p[1] first keeps the read of p[2] inside the string.
                if (!p[1] || (p[2] && p[2] != ' '))
                    throw std::logic_error(std::string("unexpected pattern shape: ") + text);
                if (p[0] == '?' && p[1] == '?')
                    pattern.push_back(-1);
                else
                {
                    char digits[3] = {p[0], p[1], 0};
                    char* end = nullptr;
                    const long value = std::strtol(digits, &end, 16);
                    // strtol stops at the first character that is not a hex digit, so a half
                    // wildcard such as "4?" leaves `end` one short and throws.
                    if (end != digits + 2)
                        throw std::logic_error(std::string("unexpected pattern byte in: ") + text);
                    pattern.push_back(static_cast<int>(value));
                }
                p += 2;
            }
            return pattern;
        }

        // Whether a 32-bit displacement d can stand in the four pattern bytes at
        // k, given the bytes the pattern fixes there.
        bool FieldFits(const Pattern& pattern, std::size_t k, std::int64_t d)
        {
            // The range test comes first because the cast below would drop the upper half of a
            // displacement that is too large, and the size test keeps pattern[k + i] in bounds.
            if (d < INT32_MIN || d > INT32_MAX || k + 4 > pattern.size())
                return false;
            const auto value = static_cast<std::uint32_t>(static_cast<std::int32_t>(d));
            for (std::size_t i = 0; i < 4; ++i)
            {
                // Byte i of the field is bits 8 * i and up, as x86 stores the low byte first. With
                // d = 0x02001000, a pattern that fixes 0x02 at k + 3 fits and one that fixes 0x00
                // there does not; wildcards accept any byte.
                const int fixed = pattern[k + i];
                if (fixed >= 0 && fixed != static_cast<int>((value >> (8 * i)) & 0xFF))
                    return false;
            }
            return true;
        }

        // Depends on the offset alone, so the same layout gives the same bytes on every run.
        // Offset 0 gives 0x5A and offset 1 gives 0x7F; the multiplier is odd, so 256 neighbouring
        // offsets give 256 different values.
        std::uint8_t Filler(std::uint64_t offset) { return static_cast<std::uint8_t>(offset * 37 + 0x5A); }

        // Gathers required bytes by offset before any memory is touched, so overlapping patterns
        // can be checked against each other. Call Lay for every pattern first and Write
        // afterwards.
        class Planter
        {
        public:
            struct Footprint
            {
                // An offset can be in both lists when a chosen field covers a byte that the
                // pattern fixes itself.
                std::vector<std::uint64_t> fixed;     // offsets of the pattern's own fixed bytes
                std::vector<std::uint64_t> resolved;  // offsets of fields the builder chose
            };

            // Lays `pattern` at m; fields chosen by the builder (displacements)
            // are given as (position, value) and take the place of wildcards.
            void Lay(const Pattern& pattern, std::uint64_t m, const std::vector<std::pair<std::size_t, std::int32_t>>& fields,
                     Footprint& footprint)
            {
                // The whole pattern must end at or before the near variables, so planted code
                // cannot run into them.
                if (m < SyntheticImage::kCodeStart || m + pattern.size() > SyntheticImage::kNearVariables)
                    throw std::logic_error("signature placed outside the code area");
                m_Ranges.push_back({static_cast<std::uintptr_t>(m), static_cast<std::uintptr_t>(m + pattern.size())});
                std::vector<bool> chosen(pattern.size(), false);
                // Each field needs k + 4 <= pattern.size(), since `chosen` is indexed without a
                // check; the callers get this from FieldFits.
                for (const auto& [k, d] : fields)
                {
                    const auto value = static_cast<std::uint32_t>(d);
                    for (std::size_t i = 0; i < 4; ++i)
                    {
                        Put(m + k + i, static_cast<std::uint8_t>(value >> (8 * i)));
                        footprint.resolved.push_back(m + k + i);
                        chosen[k + i] = true;
                    }
                }
                for (std::size_t i = 0; i < pattern.size(); ++i)
                {
                    if (pattern[i] >= 0)
                    {
                        // If a field already wrote this byte, Put accepts it only when the values
                        // agree, so a displacement that contradicts its own pattern throws here.
                        Put(m + i, static_cast<std::uint8_t>(pattern[i]));
                        footprint.fixed.push_back(m + i);
                    }
                    else if (!chosen[i])
                        m_Loose.insert(m + i);
                }
            }

            void Write(std::uint8_t* bytes, std::uintptr_t& codeEnd) const
            {
                std::uint64_t end = SyntheticImage::kCodeStart;
                for (std::uint64_t offset : m_Loose)
                {
                    // A wildcard of one pattern may lie on a byte that another pattern requires.
                    // Only offsets still free after all patterns are laid get filler.
                    if (!m_Set.count(offset))
                        bytes[offset] = Filler(offset);
                    end = std::max(end, offset + 1);
                }
                for (const auto& [offset, value] : m_Set)
                {
                    bytes[offset] = value;
                    end = std::max(end, offset + 1);
                }
                // Rounds up to a multiple of 0x1000: an end of 0x1234 becomes 0x2000, and 0x2000
                // stays as it is.
                codeEnd = static_cast<std::uintptr_t>((end + 0xFFF) & ~std::uint64_t{0xFFF});
            }

            // The laid patterns as sorted, merged ranges.
            std::vector<SyntheticImage::Range> Ranges() const
            {
                std::vector<SyntheticImage::Range> sorted = m_Ranges;
                std::sort(sorted.begin(), sorted.end(),
                          [](const SyntheticImage::Range& a, const SyntheticImage::Range& b) { return a.begin < b.begin; });
                std::vector<SyntheticImage::Range> merged;
                for (const auto& r : sorted)
                {
                    // Ranges are half-open, so those that merely touch are joined too: [10, 20)
                    // and [20, 30) become [10, 30). The max keeps the longer end when a range lies
                    // inside the one before it.
                    if (!merged.empty() && r.begin <= merged.back().end)
                        merged.back().end = std::max(merged.back().end, r.end);
                    else
                        merged.push_back(r);
                }
                return merged;
            }

        private:
            void Put(std::uint64_t offset, std::uint8_t value)
            {
                // emplace leaves an existing value alone, so the same byte may be required twice
                // but never with two values.
                const auto [it, inserted] = m_Set.emplace(offset, value);
                if (!inserted && it->second != value)
                {
                    char text[96];
                    std::snprintf(text, sizeof(text), "planted signatures conflict at offset 0x%llx",
                                  static_cast<unsigned long long>(offset));
                    throw std::logic_error(text);
                }
            }

            std::map<std::uint64_t, std::uint8_t> m_Set;  // bytes with a required value
            std::set<std::uint64_t> m_Loose;              // wildcards nobody fixed
            std::vector<SyntheticImage::Range> m_Ranges;  // every laid pattern
        };

        // A variable address reachable from a rel32 field at m + k, in the first
        // region whose displacement agrees with the bytes the pattern fixes.
        std::pair<std::uint64_t, std::int32_t> ChooseVariable(const Pattern& pattern, std::uint64_t m, std::size_t k,
                                                              std::size_t slot, const char* name)
        {
            for (std::uint64_t region : {std::uint64_t{SyntheticImage::kNearVariables},
                                         std::uint64_t{SyntheticImage::kFarVariables}})
            {
                const std::uint64_t target = region + slot * SyntheticImage::kSlotStride;
                // The displacement counts from the end of the four-byte field. With m = 0x1000, k
                // = 3 and a target of 0x5000 it is 0x5000 - 0x1007 = 0x3FF9. The far region is
                // tried only when the near one does not fit the bytes the pattern fixes.
                const std::int64_t d =
                    static_cast<std::int64_t>(target) - static_cast<std::int64_t>(m + k + 4);
                if (FieldFits(pattern, k, d))
                    return {target, static_cast<std::int32_t>(d)};
            }
            throw std::logic_error(std::string("no variable reachable for ") + name);
        }

        struct Placed
        {
            SyntheticImage::Expectation expected;
            Planter::Footprint footprint;       // the signature itself (for a thunk: the load-and-jump)
            Planter::Footprint body;            // ThunkToFunction: the code at the jump target
        };

        // Plants one copy of the entry's signature at m. `slot` keeps its
        // variables and thunk body apart from every other copy's.
        Placed PlantEntry(Planter& planter, const GameEntryPoint& entry, std::uint64_t m, std::size_t slot,
                          std::uintptr_t base)
        {
            Placed placed;
            const Scanner::Rule rule = entry.Rule();
            const Pattern pattern = ReadPattern(entry.Pattern());
            placed.expected.match = base + m;
            switch (rule.kind)
            {
            case Scanner::RuleKind::Direct:
                planter.Lay(pattern, m, {}, placed.footprint);
                // Widening through the signed type keeps a negative adjustment correct: -0x10
                // wraps round in the unsigned sum and gives base + m - 0x10.
                placed.expected.address = base + m + static_cast<std::uintptr_t>(static_cast<std::intptr_t>(rule.adjustment));
                break;
            case Scanner::RuleKind::Relative:
            {
                const auto [target, d] = ChooseVariable(pattern, m, rule.operand, slot, entry.Name());
                planter.Lay(pattern, m, {{rule.operand, d}}, placed.footprint);
                placed.expected.address = base + target;
                break;
            }
            case Scanner::RuleKind::ThunkToFunction:
            {
                const Pattern thunk = ReadPattern(Scanner::kThunkPattern);
                // The body moves with its thunk, so the backward jump keeps its shape.
                const std::int64_t moved = static_cast<std::int64_t>(m) - static_cast<std::int64_t>(entry.Hint());
                const std::uint64_t body =
                    static_cast<std::uint64_t>(static_cast<std::int64_t>(SyntheticImage::kThunkBodies + slot * SyntheticImage::kSlotStride) + moved);
                // m cancels out here: the result is kThunkBodies + slot * kSlotStride - Hint() -
                // kThunkLength. Moving the signature by 0x100 therefore leaves the jump bytes
                // unchanged.
                const std::int64_t jump = static_cast<std::int64_t>(body) - static_cast<std::int64_t>(m + Scanner::kThunkLength);
                if (!FieldFits(thunk, Scanner::kThunkJumpField, jump))
                    throw std::logic_error(std::string("thunk body out of jump reach for ") + entry.Name());
                // The global the thunk loads; nothing resolves it, it only has to fit.
                const auto global = ChooseVariable(thunk, m, 3, slot + 4 * EntryPoints::kCount, entry.Name());
                planter.Lay(thunk, m, {{3, global.second}, {Scanner::kThunkJumpField, static_cast<std::int32_t>(jump)}},
                            placed.footprint);
                // For this rule the entry's own pattern describes the function behind the jump,
                // while the shared thunk pattern goes at m. The expected address is still the
                // thunk's, not the body's.
                planter.Lay(pattern, body, {}, placed.body);
                placed.expected.address = base + m;
                break;
            }
            }
            return placed;
        }

        bool Contains(const std::vector<std::uint64_t>& offsets, std::uint64_t offset)
        {
            return std::find(offsets.begin(), offsets.end(), offset) != offsets.end();
        }
    }

    SyntheticImage::SyntheticImage(const Options& options)
    {
        m_Bytes = static_cast<std::uint8_t*>(std::calloc(kSize, 1));
        if (!m_Bytes)
            throw std::bad_alloc();
        try
        {
            const auto entries = EntryPoints::All();
            const std::uintptr_t base = Base();
            Planter planter;
            // real[i] belongs to entries[i], an order that m_Expected takes over and IndexOf
            // relies on. Decoys go into `copies` because they would break that match.
            std::vector<Placed> real;
            std::vector<Placed> copies;
            real.reserve(entries.size());

            for (std::size_t i = 0; i < entries.size(); ++i)
            {
                const GameEntryPoint& entry = *entries[i];
                const auto decoy = std::find_if(options.decoys.begin(), options.decoys.end(),
                                                [i](const Decoy& d) { return d.entry == i; });
                // A decoy's realOffset replaces the shift and is not added to it: with shift 0x200
                // and realOffset 0x40 the real signature lands at Hint() + 0x40. Only the first
                // decoy listed for an entry counts.
                const std::int64_t offset = decoy != options.decoys.end() ? decoy->realOffset : options.shift;
                const std::int64_t m = static_cast<std::int64_t>(entry.Hint()) + offset;
                // Tested while still signed, as a negative offset would become a huge one in the
                // cast below.
                if (m < 0)
                    throw std::logic_error(std::string("signature moved before the image: ") + entry.Name());
                real.push_back(PlantEntry(planter, entry, static_cast<std::uint64_t>(m), i, base));
                if (decoy != options.decoys.end())
                {
                    const std::int64_t at = static_cast<std::int64_t>(entry.Hint()) + decoy->decoyOffset;
                    if (at < 0)
                        throw std::logic_error(std::string("decoy before the image: ") + entry.Name());
                    // Slots from entries.size() upward keep a decoy's variables and thunk body
                    // apart from those of the real signatures.
                    copies.push_back(PlantEntry(planter, entry, static_cast<std::uint64_t>(at), entries.size() + i, base));
                }
            }
            planter.Write(m_Bytes, m_CodeEnd);
            m_Planted = planter.Ranges();

            m_Expected.reserve(real.size());
            for (const Placed& placed : real)
                m_Expected.push_back(placed.expected);

            if (options.damaged)
            {
                const std::size_t index = *options.damaged;
                if (index >= real.size())
                    throw std::logic_error("damaged entry out of range");
                const Placed& victim = real[index];
                std::uint64_t at = 0;
                if (options.damage == Damage::ThunkTarget)
                {
                    // Only the thunk rule fills `body`, so an empty list means the entry has no
                    // jump target to damage.
                    if (victim.body.fixed.empty())
                        throw std::logic_error("ThunkTarget damage asked of an entry without a thunk");
                    at = *std::min_element(victim.body.fixed.begin(), victim.body.fixed.end());
                }
                else
                {
                    at = *std::min_element(victim.footprint.fixed.begin(), victim.footprint.fixed.end());
                }
                // Flipping all eight bits guarantees a mismatch whatever the byte was, for example
                // 0x48 becomes 0xB7. This must follow Write, which would otherwise put the
                // required value back.
                m_Bytes[at] ^= 0xFF;
                // Every entry whose signature needs that byte is gone with it.
                for (std::size_t j = 0; j < real.size(); ++j)
                {
                    const Placed& other = real[j];
                    // A changed displacement would leave the signature matching but resolving to
                    // another address, which `present` cannot express, so such a choice of damage
                    // is refused.
                    if (Contains(other.footprint.resolved, at) || Contains(other.body.resolved, at))
                        throw std::logic_error("damage would change another entry's resolved field");
                    // The loop includes the victim itself, and this is where it gets marked
                    // absent. Signatures that overlap it at this byte go with it.
                    if (Contains(other.footprint.fixed, at) || Contains(other.body.fixed, at))
                        m_Expected[j].present = false;
                }
                for (const Placed& copy : copies)
                {
                    if (Contains(copy.footprint.fixed, at) || Contains(copy.body.fixed, at))
                        throw std::logic_error("damage would also break a decoy");
                }
            }
        }
        catch (...)
        {
            // The destructor does not run for an object whose constructor throws, so the buffer
            // has to be released here.
            std::free(m_Bytes);
            m_Bytes = nullptr;
            throw;
        }
    }

    SyntheticImage::~SyntheticImage() { std::free(m_Bytes); }

    std::size_t SyntheticImage::IndexOf(const GameEntryPoint& entry)
    {
        const auto entries = EntryPoints::All();
        // Compares addresses, so the argument must be the table's own object; an equal copy
        // throws.
        const auto it = std::find(entries.begin(), entries.end(), &entry);
        if (it == entries.end())
            throw std::logic_error("not an entry of the table");
        return static_cast<std::size_t>(it - entries.begin());
    }

    const SyntheticImage::Expectation& SyntheticImage::Expected(const GameEntryPoint& entry) const
    {
        return m_Expected.at(IndexOf(entry));
    }

    bool SyntheticImage::WriteCodeFile(const std::string& path, std::uintptr_t from) const
    {
        // `from` is an offset into the image, and this test keeps the subtraction below from
        // wrapping. When it equals m_CodeEnd the result is an empty file and true.
        if (from > m_CodeEnd)
            return false;
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (!file)
            return false;
        const std::size_t length = m_CodeEnd - from;
        const bool written = std::fwrite(m_Bytes + from, 1, length, file) == length;
        // fclose comes first so that the file is closed even after a short write. Its result
        // counts as well, because buffered bytes may fail to reach the disk only at that point.
        return (std::fclose(file) == 0) && written;
    }
}
