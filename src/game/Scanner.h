// Byte-signature scanner. Every game function, variable and code location is
// found by searching an image span (base, size) for a short pattern near an
// expected offset (the hint), then turning the match into the wanted address
// by one of three rules. The plug-in hands the scanner the game's main module;
// tests hand it a synthetic image.
//
// The Resolve/ParsePattern/FindPattern family is fatal: a malformed or missing
// signature shows the error box and ends the process. The Try* family reports
// the same outcomes as a status and never ends anything (for tests and tools).
#pragma once

#include "platform/Platform.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace Scanner
{
    // One compare element: 0..255 is a byte that must be present, 256 or more
    // matches any byte.
    using Element = std::uint16_t;
    inline constexpr Element kWildcard = 256;
    inline constexpr std::size_t kMaxElements = 256;
    using CompareArray = std::array<Element, kMaxElements>;

    // The search covers hint - kWindow < x < hint + kWindow.
    inline constexpr std::uint64_t kWindow = 0x100000;

    // The fixed load-and-jump sequence that a ThunkToFunction rule searches for:
    // a load of a global into the first-argument register, then a backward jump.
    inline constexpr const char* kThunkPattern = "48 8B 0D ?? ?? ?? 02 E9 ?? ?? ?? FF";
    inline constexpr std::size_t kThunkLength = 12;      // bytes of kThunkPattern
    inline constexpr std::size_t kThunkJumpField = 8;    // rel32 of the jump

    enum class RuleKind : std::uint8_t
    {
        Direct,           // match + adjustment
        Relative,         // target of the rel32 stored `operand` bytes into the match
        ThunkToFunction,  // the match, when its jump lands on code starting with `second`
    };

    struct Rule
    {
        RuleKind kind = RuleKind::Direct;
        std::int32_t adjustment = 0;  // Direct
        std::uint32_t operand = 0;    // Relative: k
        const char* second = nullptr; // ThunkToFunction: the pattern at the jump target

        static constexpr Rule Direct(std::int32_t a) { return {RuleKind::Direct, a, 0, nullptr}; }
        static constexpr Rule Relative(std::uint32_t k) { return {RuleKind::Relative, 0, k, nullptr}; }
        static constexpr Rule ThunkToFunction(const char* secondPattern)
        {
            return {RuleKind::ThunkToFunction, 0, 0, secondPattern};
        }
    };

    // "Direct(-123)", "Relative(3)", "ThunkToFunction(40 53 ...)".
    std::string DescribeRule(const Rule& rule);

    enum class Status : std::uint8_t
    {
        Found,
        SingleNibble,  // a question mark filling only one nibble of a byte
        TooLong,       // more than kMaxElements elements
        NotFound,      // no match in the window (or inside the image)
    };
    const char* StatusName(Status status);

    // ---- the process-wide host image ----------------------------------------

    // The game image every entry point is resolved against (HostBase and the
    // image size). Set once at load, before the first resolution; tests set it
    // to their synthetic image.
    void SetHostImage(const Platform::ImageSpan& image);
    const Platform::ImageSpan& HostImage();

    // ---- pattern text -------------------------------------------------------

    // Parses "48 8B 0D ?? ?? ?? 02" into compare elements. `count` is the
    // capacity on entry (at most kMaxElements are ever written), the number of
    // elements on return.
    Status TryParsePattern(const char* text, Element* elements, std::size_t& count);
    // As above; a malformed text ends the process through ReportFatal.
    bool ParsePattern(const char* text, Element* elements, std::size_t& count);

    // ---- search -------------------------------------------------------------

    // Offset from image.base of the first match in the search order around
    // `hint`: h, h+1, h-1, h+2, h-2, ... Only candidates whose `count` bytes lie
    // wholly inside the image are read; offset 0 is never tested.
    std::optional<std::uintptr_t> TryFindPattern(const Platform::ImageSpan& image, const Element* elements,
                                                 std::size_t count, std::uint64_t hint);
    // As above; no match ends the process through ReportFatal.
    std::uintptr_t FindPattern(const Platform::ImageSpan& image, const Element* elements, std::size_t count,
                               std::uint64_t hint);

    // ---- resolution ---------------------------------------------------------

    struct Resolution
    {
        Status status = Status::NotFound;
        std::uintptr_t match = 0;    // absolute address of the match
        std::uintptr_t address = 0;  // the rule's result
    };

    // Parse, search, apply the rule. For ThunkToFunction `pattern` is the
    // load-and-jump sequence (kThunkPattern) and the rule carries the second one.
    Resolution TryResolve(const Platform::ImageSpan& image, std::uint64_t hint, const char* pattern,
                          const Rule& rule);
    // As above, fatal on any failure; returns the resolved absolute address.
    std::uintptr_t Resolve(const Platform::ImageSpan& image, std::uint64_t hint, const char* pattern,
                           const Rule& rule);
    // Against HostImage().
    std::uintptr_t Resolve(std::uint64_t hint, const char* pattern, const Rule& rule);

    // ---- fatal report ---------------------------------------------------------

    // printf-style. Shows the error box naming the library's own file, then ends
    // the process with exit code -1. Never returns.
    [[noreturn]] void ReportFatal(const char* format, ...);

    // The part of a module path after its last backslash (the whole path when
    // there is none); "Unknown" for a null or empty path.
    const char* ModuleFileName(const char* path);

    // Debug trace of matches ("Signature for [%p] found at %p (relative: %p)",
    // "Var resolved at %p (relative: %p)"). Null by default: the lines are
    // discarded. A tool may install a sink.
    using TraceSink = void (*)(const char* line);
    void SetTraceSink(TraceSink sink);
}
