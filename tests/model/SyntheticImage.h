// A synthetic game image: a zero-filled buffer the size of a game image with
// every entry point's signature planted at its hint. Wildcard bytes are filled
// so that each Relative entry resolves to a known variable address and each
// ThunkToFunction entry's jump lands on a copy of its second pattern. The
// builder records where it planted what, so tests know every entry's expected
// match and resolved address without asking the scanner.
//
// Layout (offsets from the image base):
//   0x1000 .. CodeEnd()        planted code: signatures, thunk bodies at kThunkBodies
//   kNearVariables ...         variables reached by "?? ?? ?? 01" displacements
//   kFarVariables ...          variables reached by "?? ?? ?? 02" displacements
// The buffer is calloc'ed once: the untouched pages of the ~80 MB cost nothing.
#pragma once

#include "game/EntryPoints.h"
#include "platform/Platform.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace LorvaneModel
{
    class SyntheticImage
    {
    public:
        static constexpr std::size_t kSize = 0x5000000;
        static constexpr std::uintptr_t kCodeStart = 0x1000;
        static constexpr std::uintptr_t kThunkBodies = 0x990000;
        static constexpr std::uintptr_t kNearVariables = 0x2000000;
        static constexpr std::uintptr_t kFarVariables = 0x3000000;
        static constexpr std::uintptr_t kSlotStride = 0x40;

        enum class Damage
        {
            FirstByte,    // the first byte of the signature (for a thunk: of the load-and-jump)
            ThunkTarget,  // ThunkToFunction only: the first byte of the code at the jump target
        };

        // An extra copy of one entry's signature, resolving to a different
        // address, placed where the search must try it after the real one.
        struct Decoy
        {
            std::size_t entry = 0;        // index into EntryPoints::All()
            std::int64_t realOffset = 0;  // real signature at hint + realOffset
            std::int64_t decoyOffset = 0; // decoy at hint + decoyOffset
        };

        struct Options
        {
            std::int64_t shift = 0;              // every signature at hint + shift
            std::optional<std::size_t> damaged;  // index into EntryPoints::All()
            Damage damage = Damage::FirstByte;
            std::vector<Decoy> decoys;
        };

        struct Expectation
        {
            bool present = true;         // false when the damage broke this entry
            std::uintptr_t match = 0;    // absolute address of the real signature
            std::uintptr_t address = 0;  // the rule's expected result
        };

        // Throws std::logic_error when the options cannot be planted (patterns
        // that would conflict, a displacement that cannot reach a variable).
        SyntheticImage() : SyntheticImage(Options{}) {}
        explicit SyntheticImage(const Options& options);
        ~SyntheticImage();
        SyntheticImage(const SyntheticImage&) = delete;
        SyntheticImage& operator=(const SyntheticImage&) = delete;

        Platform::ImageSpan Span() const { return {reinterpret_cast<std::uintptr_t>(m_Bytes), kSize}; }
        std::uintptr_t Base() const { return reinterpret_cast<std::uintptr_t>(m_Bytes); }
        std::uint8_t* Bytes() const { return m_Bytes; }

        // By index into EntryPoints::All(), or by entry.
        const Expectation& Expected(std::size_t index) const { return m_Expected.at(index); }
        const Expectation& Expected(const GameEntryPoint& entry) const;
        static std::size_t IndexOf(const GameEntryPoint& entry);

        // Offset one past the last planted code byte, rounded up to 0x1000.
        std::uintptr_t CodeEnd() const { return m_CodeEnd; }
        // Every planted pattern as [begin, end) offsets from the base, sorted
        // and merged: code written around the signatures (the stand-in game's
        // routines) must stay out of these bytes, wildcards included.
        struct Range
        {
            std::uintptr_t begin = 0;
            std::uintptr_t end = 0;
        };
        const std::vector<Range>& PlantedRanges() const { return m_Planted; }
        // Writes bytes [from, CodeEnd()) as a plain file, e.g. the code section
        // of a stand-in game executable whose section starts at image offset
        // `from`. False when the file cannot be written.
        bool WriteCodeFile(const std::string& path, std::uintptr_t from = kCodeStart) const;

    private:
        std::uint8_t* m_Bytes = nullptr;
        std::vector<Expectation> m_Expected;
        std::vector<Range> m_Planted;
        std::uintptr_t m_CodeEnd = 0;
    };
}
