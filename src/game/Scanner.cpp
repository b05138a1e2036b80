/*
 * Turns a text signature into an address: the text is parsed into compare elements, the image is
 * searched outward from an expected offset, and a rule converts the match into the result.
 * TryResolve and Resolve share one internal routine, Run, and differ in how failure ends: a
 * returned status, or an error box followed by process exit. Positions are offsets from the image
 * base during the search and become absolute addresses once a match is found. The host image and
 * trace sink are process-wide state; the Resolve overload without an image argument searches the
 * host image, so SetHostImage has to run before it.
 */
#include "game/Scanner.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>

namespace Scanner
{
    namespace
    {
        Platform::ImageSpan s_HostImage;
        TraceSink s_TraceSink = nullptr;

        // The fatal path's buffers: the formatted message, the composed box
        // text and the library's file name.
        char s_FatalMessage[128];
        // Composed from s_FatalMessage, so the two must stay separate buffers: snprintf may not
        // read from the memory it is writing.
        char s_FatalText[256];
        char s_ModulePath[260];

        constexpr const char* kFatalCaption = "Quorvel DLL Project";
        constexpr const char* kSingleNibbleText =
            "? cannot be used in a single nibble, it must be applied per byte (in signature %s)";
        constexpr const char* kTooLongText = "Signature too long, limit is %Id.";
        constexpr const char* kNotFoundText = "Signature with search_start=%x not found!";

        // "%Id" is the size-sized integer of the Windows C library; the GNU C
        // library reads an int for it (the I flag only picks locale digits).
#if defined(_WIN32)
        using SizeArgument = std::ptrdiff_t;
#else
        using SizeArgument = int;
#endif

        // Without a sink this returns before any formatting is done. Longer lines are cut to 159
        // characters, and the text lives on the stack, so a sink that wants to keep it must copy
        // it.
        void Trace(const char* format, ...)
        {
            if (!s_TraceSink)
                return;
            char line[160];
            va_list args;
            va_start(args, format);
            std::vsnprintf(line, sizeof(line), format, args);
            va_end(args);
            s_TraceSink(line);
        }

        // Knows upper-case digits only; TryParsePattern folds lower case before calling. A
        // question mark or separator gives -1 and is sorted out by the caller.
        int NibbleValue(unsigned char c)
        {
            if (c >= '0' && c <= '9')
                return c - '0';
            if (c >= 'A' && c <= 'F')
                return c - 'A' + 10;
            return -1;
        }

        // Copies the bytes instead of dereferencing an int pointer, because a displacement inside
        // code can sit at any alignment. The caller must have made sure that all four bytes lie in
        // the image.
        std::int32_t ReadRel32(std::uintptr_t address)
        {
            std::int32_t value;
            std::memcpy(&value, reinterpret_cast<const void*>(address), sizeof(value));
            return value;
        }

        // Full path of the module holding this code, asked without changing its
        // reference count. The platform layer has no such query yet, so the box
        // names the module "Unknown", as it does when the system cannot tell.
        // The path of the module this code is linked into (the plug-in DLL).
        bool OwnModulePath(char* buffer, std::size_t size)
        {
            // The function passes its own address, so the lookup starts from code in this library
            // and not from the host program.
            return Platform::ModulePathOf(reinterpret_cast<const void*>(&OwnModulePath), buffer, size);
        }

        bool Usable(const Platform::ImageSpan& image) { return image.base != 0 && image.size != 0; }

        // Compares `count` elements at image offset x. The caller guarantees
        // x + count <= image.size.
        bool MatchesAt(const Platform::ImageSpan& image, std::uint64_t x, const Element* elements, std::size_t count)
        {
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(image.base + static_cast<std::uintptr_t>(x));
            for (std::size_t i = 0; i < count; ++i)
            {
                // Elements of 256 and above skip the comparison. With a count of 0 nothing is read
                // and the candidate passes.
                if (elements[i] < kWildcard && elements[i] != bytes[i])
                    return false;
            }
            return true;
        }

        // The outward search. `span` bytes from every candidate must lie in the
        // image (at least the pattern; more when the rule reads past it), and
        // `accept` may reject a candidate whose bytes matched.
        template <class Accept>
        std::optional<std::uintptr_t> Search(const Platform::ImageSpan& image, const Element* elements,
                                             std::size_t count, std::size_t span, std::uint64_t hint,
                                             Accept&& accept)
        {
            // The size test also keeps the unsigned subtraction below from wrapping.
            if (!Usable(image) || image.size < span)
                return std::nullopt;
            const std::uint64_t last = image.size - span;  // highest candidate that fits
            // Clamped at 0 because the offsets are unsigned. As this end is excluded, offset 0 is
            // not a candidate even when the hint is 0.
            const std::uint64_t lower = hint >= kWindow ? hint - kWindow : 0;  // excluded

            // Downward: x = hint - d for lower < x <= min(hint, last).
            bool down = false;
            std::uint64_t downFirst = 0, downLast = 0;
            // The hint may lie past the last candidate that fits. With last 0xFF4 and hint 0x1000,
            // downTop is 0xFF4 and the distances run from 0xC to 0xFFF, which is offset 0xFF4 down
            // to offset 1.
            const std::uint64_t downTop = std::min(hint, last);
            if (downTop > lower)
            {
                down = true;
                downFirst = hint - downTop;
                downLast = hint - (lower + 1);
            }
            // Upward: x = hint + d for 1 <= d < kWindow and x <= last.
            bool up = false;
            std::uint64_t upLast = 0;
            // The hint itself belongs to the downward side, at distance 0, so the upward side
            // needs room for at least hint + 1.
            if (hint < last)
            {
                up = true;
                upLast = std::min<std::uint64_t>(kWindow - 1, last - hint);
            }
            if (!down && !up)
                return std::nullopt;

            // The loop runs from the smallest distance of either side to the largest. The huge
            // start value gives way to 1 in the min below when only the upward side has
            // candidates.
            std::uint64_t d = std::numeric_limits<std::uint64_t>::max();
            std::uint64_t end = 0;
            if (down)
            {
                d = downFirst;
                end = downLast;
            }
            if (up)
            {
                d = std::min<std::uint64_t>(d, 1);
                end = std::max(end, upLast);
            }
            // Most candidates fail on their first byte; test it before the loop.
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(image.base);
            const bool firstFixed = count != 0 && elements[0] < kWildcard;
            const std::uint8_t first = firstFixed ? static_cast<std::uint8_t>(elements[0]) : 0;
            // accept runs last, on candidates whose bytes all matched, so it can rely on the
            // pattern being there and on `span` bytes being readable.
            auto test = [&](std::uint64_t x) {
                if (firstFixed && bytes[x] != first)
                    return false;
                return MatchesAt(image, x, elements, count) && accept(x);
            };
            // Distances where both sides have candidates run without the range
            // tests; the order is the same either way.
            const bool both = up && down;
            // Distance 0 names a single offset, so pairs start at 1. With hint 0x10 and last
            // 0xFF4, downLast is 0xF and upLast is 0xFE4: distances 1 to 0xF run in pairs, and
            // 0x10 onward goes upward only.
            const std::uint64_t bothFirst = std::max<std::uint64_t>(1, downFirst);
            const std::uint64_t bothLast = std::min(upLast, downLast);
            for (; d <= end; ++d)
            {
                if (both && d == bothFirst)
                {
                    for (; d <= bothLast; ++d)
                    {
                        // At equal distance the higher offset wins: matches at both hint + 2 and
                        // hint - 2 give hint + 2.
                        if (test(hint + d))
                            return static_cast<std::uintptr_t>(hint + d);
                        if (test(hint - d))
                            return static_cast<std::uintptr_t>(hint - d);
                    }
                    // The inner loop leaves d at the first distance it has not tested. If that is
                    // still within end, the one-sided tests below must handle it now, before the
                    // outer loop moves on.
                    if (d > end)
                        break;
                }
                if (up && d >= 1 && d <= upLast && test(hint + d))
                    return static_cast<std::uintptr_t>(hint + d);
                // The subtraction cannot wrap: downLast stops at lower + 1, so the offset is at
                // least 1.
                if (down && d >= downFirst && d <= downLast && test(hint - d))
                    return static_cast<std::uintptr_t>(hint - d);
            }
            return std::nullopt;
        }

        // Meant for the two parse failures only; a status other than TooLong is worded as a
        // single-nibble error.
        [[noreturn]] void ReportParse(Status status, const char* text)
        {
            if (status == Status::TooLong)
                ReportFatal(kTooLongText, static_cast<SizeArgument>(kMaxElements));
            ReportFatal(kSingleNibbleText, text ? text : "");
        }

        [[noreturn]] void ReportNotFound(std::uint64_t hint)
        {
            // %x reads an unsigned int, so only the low 32 bits are shown: a hint of 0x123456789
            // prints as 23456789.
            ReportFatal(kNotFoundText, static_cast<unsigned int>(hint & 0xFFFFFFFFu));
        }

        // Parse failures name the pattern text that failed.
        struct Failure
        {
            Status status = Status::Found;
            const char* text = nullptr;
        };

        // Switches on the rule kind twice: first to decide how many bytes must fit and which
        // matches count, then to turn the match into an address. On failure match and address stay
        // 0, and `failure` receives the status with the text it concerns; on success `failure` is
        // left as it was.
        Resolution Run(const Platform::ImageSpan& image, std::uint64_t hint, const char* pattern, const Rule& rule,
                       Failure& failure)
        {
            Resolution result;
            CompareArray elements;
            std::size_t count = elements.size();
            result.status = TryParsePattern(pattern, elements.data(), count);
            if (result.status != Status::Found)
            {
                failure = {result.status, pattern};
                return result;
            }

            std::optional<std::uintptr_t> offset;
            switch (rule.kind)
            {
            case RuleKind::Direct:
                offset = Search(image, elements.data(), count, count, hint, [](std::uint64_t) { return true; });
                break;
            case RuleKind::Relative:
            {
                // The displacement field must lie inside the image too.
                const std::size_t span = std::max<std::size_t>(count, std::size_t{rule.operand} + 4);
                // A pattern of 2 elements with operand 3 gets a span of 7, so the four
                // displacement bytes read after the search are inside the image although the
                // pattern does not cover them.
                offset = Search(image, elements.data(), count, span, hint, [](std::uint64_t) { return true; });
                break;
            }
            case RuleKind::ThunkToFunction:
            {
                // Parsed before the search because the accept test compares against it. An error
                // here is charged to rule.second, so that the fatal report quotes the right text.
                CompareArray second;
                std::size_t secondCount = second.size();
                result.status = TryParsePattern(rule.second, second.data(), secondCount);
                if (result.status != Status::Found)
                {
                    failure = {result.status, rule.second};
                    return result;
                }
                // Twelve bytes must fit even when the pattern is shorter, since the accept test
                // reads bytes 8 to 11.
                const std::size_t span = std::max(count, kThunkLength);
                offset = Search(image, elements.data(), count, span, hint, [&](std::uint64_t q) {
                    const std::int64_t d = ReadRel32(image.base + static_cast<std::uintptr_t>(q) + kThunkJumpField);
                    // A jump counts from the end of its instruction, here the end of the 12 bytes:
                    // q = 0x2000 with d = -0x100 gives 0x200C - 0x100 = 0x1F0C. Signed arithmetic
                    // lets a target before the image show up as a negative number.
                    const std::int64_t t = static_cast<std::int64_t>(q) + static_cast<std::int64_t>(kThunkLength) + d;
                    // Establishes what MatchesAt requires of its caller. The size is compared with
                    // secondCount first, because the subtraction after it would wrap for an image
                    // smaller than the second pattern.
                    if (t < 0 || image.size < secondCount ||
                        static_cast<std::uint64_t>(t) > image.size - secondCount)
                        return false;
                    // A mismatch rejects only this candidate; the search goes on to the next
                    // thunk.
                    return MatchesAt(image, static_cast<std::uint64_t>(t), second.data(), secondCount);
                });
                break;
            }
            }

            // For a thunk rule this also covers the case where the load-and-jump bytes were
            // present but no jump led to the second pattern.
            if (!offset)
            {
                result.status = Status::NotFound;
                failure = {Status::NotFound, pattern};
                return result;
            }

            result.status = Status::Found;
            result.match = image.base + *offset;
            Trace("Signature for [%p] found at %p (relative: %p)", reinterpret_cast<void*>(hint),
                  reinterpret_cast<void*>(result.match), reinterpret_cast<void*>(*offset));
            switch (rule.kind)
            {
            case RuleKind::Direct:
                // Widening through the signed type keeps a negative adjustment negative: match
                // 0x1000 with -16 gives 0xFF0.
                result.address = result.match + static_cast<std::uintptr_t>(static_cast<std::intptr_t>(rule.adjustment));
                break;
            case RuleKind::Relative:
            {
                const std::int32_t d = ReadRel32(result.match + rule.operand);
                // The displacement counts from the byte after its own four bytes: match 0x1000,
                // operand 3 and d = 0x20 give 0x1000 + 3 + 4 + 0x20 = 0x1027. This holds only when
                // the field is the last part of its instruction.
                result.address = result.match + rule.operand + 4 + static_cast<std::uintptr_t>(static_cast<std::intptr_t>(d));
                Trace("Var resolved at %p (relative: %p)", reinterpret_cast<void*>(result.address),
                      reinterpret_cast<void*>(result.address - image.base));
                break;
            }
            case RuleKind::ThunkToFunction:
                // The result is the start of the thunk, not the function it jumps to; the target
                // only served to pick the right thunk.
                result.address = result.match;
                break;
            }
            return result;
        }
    }

    std::string DescribeRule(const Rule& rule)
    {
        switch (rule.kind)
        {
        case RuleKind::Direct:
            return "Direct(" + std::to_string(rule.adjustment) + ")";
        case RuleKind::Relative:
            return "Relative(" + std::to_string(rule.operand) + ")";
        case RuleKind::ThunkToFunction:
            // Appending a null pointer to a std::string is undefined, so a missing second pattern
            // is written as empty.
            return std::string("ThunkToFunction(") + (rule.second ? rule.second : "") + ")";
        }
        return "?";
    }

    const char* StatusName(Status status)
    {
        switch (status)
        {
        case Status::Found: return "found";
        case Status::SingleNibble: return "single nibble";
        case Status::TooLong: return "too long";
        case Status::NotFound: return "missing";
        }
        return "?";
    }

    void SetHostImage(const Platform::ImageSpan& image) { s_HostImage = image; }
    const Platform::ImageSpan& HostImage() { return s_HostImage; }
    void SetTraceSink(TraceSink sink) { s_TraceSink = sink; }

    Status TryParsePattern(const char* text, Element* elements, std::size_t& count)
    {
        // count carries the capacity in and the result out, so it must be saved before it is
        // reset.
        const std::size_t capacity = std::min(count, kMaxElements);
        count = 0;
        // A null text is not an error: it yields zero elements.
        if (!text)
            return Status::Found;

        bool high = true;          // the next nibble is the upper one
        bool highQuestion = false; // the upper nibble of this byte was a question mark
        unsigned int byte = 0;
        auto append = [&](Element element) {
            if (count >= capacity)
                return false;
            elements[count++] = element;
            return true;
        };

        for (const char* p = text; *p; ++p)
        {
            unsigned char c = static_cast<unsigned char>(*p);
            if (c >= 'a' && c <= 'z')
                c = static_cast<unsigned char>(c - 'a' + 'A');
            // Blanks do not reset the nibble position, so "4 8" reads the same as "48". Other
            // ignored characters behave alike: "0x48" gives 0x04, and its 8 is left over as a lone
            // upper nibble.
            if (c <= 32 || c >= 128)
                continue;

            const int nibble = NibbleValue(c);
            if (nibble >= 0)
            {
                // A digit after a question mark, as in "?8", would leave half a byte undefined,
                // which an element cannot express.
                if (highQuestion)
                    return Status::SingleNibble;
                if (high)
                {
                    byte = static_cast<unsigned int>(nibble) << 4;
                    high = false;
                }
                else
                {
                    // Capacity is checked only when a byte is complete, so a full array followed
                    // by a lone nibble still counts as Found.
                    if (!append(static_cast<Element>(byte | static_cast<unsigned int>(nibble))))
                        return Status::TooLong;
                    high = true;
                }
            }
            else if (c == '?')
            {
                if (high)
                {
                    highQuestion = true;
                    high = false;
                }
                else if (highQuestion)
                {
                    if (!append(kWildcard))
                        return Status::TooLong;
                    highQuestion = false;
                    high = true;
                }
                else
                {
                    // The mirror case, such as "4?": the upper nibble is already a digit.
                    return Status::SingleNibble;
                }
            }
            // Any other character is ignored and leaves the nibble position alone.
        }
        // A lone upper nibble or question mark at the end is dropped.
        return Status::Found;
    }

    // The result is true whenever the call returns; a parse error ends the process instead.
    bool ParsePattern(const char* text, Element* elements, std::size_t& count)
    {
        const Status status = TryParsePattern(text, elements, count);
        if (status != Status::Found)
            ReportParse(status, text);
        return true;
    }

    std::optional<std::uintptr_t> TryFindPattern(const Platform::ImageSpan& image, const Element* elements,
                                                 std::size_t count, std::uint64_t hint)
    {
        return Search(image, elements, count, count, hint, [](std::uint64_t) { return true; });
    }

    // Returns an offset from image.base, unlike Resolve, which returns an absolute address.
    std::uintptr_t FindPattern(const Platform::ImageSpan& image, const Element* elements, std::size_t count,
                               std::uint64_t hint)
    {
        const auto offset = TryFindPattern(image, elements, count, hint);
        if (!offset)
            ReportNotFound(hint);
        return *offset;
    }

    Resolution TryResolve(const Platform::ImageSpan& image, std::uint64_t hint, const char* pattern,
                          const Rule& rule)
    {
        Failure failure;
        // The failing text is dropped here; callers see only the status in the result.
        return Run(image, hint, pattern, rule, failure);
    }

    std::uintptr_t Resolve(const Platform::ImageSpan& image, std::uint64_t hint, const char* pattern,
                           const Rule& rule)
    {
        Failure failure;
        const Resolution result = Run(image, hint, pattern, rule, failure);
        switch (result.status)
        {
        case Status::Found:
            return result.address;
        case Status::NotFound:
            // Does not return, so control cannot run on into the parse cases below.
            ReportNotFound(hint);
        case Status::SingleNibble:
        case Status::TooLong:
            break;
        }
        // Uses failure.text rather than `pattern`, because for a thunk rule the malformed text may
        // be the second pattern. As this call does not return either, the function needs no value
        // here.
        ReportParse(result.status, failure.text);
    }

    std::uintptr_t Resolve(std::uint64_t hint, const char* pattern, const Rule& rule)
    {
        return Resolve(s_HostImage, hint, pattern, rule);
    }

    // The result points into the caller's string or at a literal, so it is valid only as long as
    // `path` is. Only backslashes separate, and a path ending in one gives an empty name.
    const char* ModuleFileName(const char* path)
    {
        if (!path || !*path)
            return "Unknown";
        const char* slash = std::strrchr(path, '\\');
        return slash ? slash + 1 : path;
    }

    void ReportFatal(const char* format, ...)
    {
        va_list args;
        va_start(args, format);
        // Cut to 127 characters, so a long signature quoted in the message may lose its end.
        std::vsnprintf(s_FatalMessage, sizeof(s_FatalMessage), format, args);
        va_end(args);

        const char* name = "Unknown";
        // When the lookup fails the name stays "Unknown" and the buffer is not read.
        if (OwnModulePath(s_ModulePath, sizeof(s_ModulePath)))
            name = ModuleFileName(s_ModulePath);

        // The box text is cut at the buffer's end on purpose.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-truncation"
        std::snprintf(s_FatalText, sizeof(s_FatalText),
                      "%s\n\nModule that caused this error: %s.\n\nPlease remove the mod with that DLL and report a "
                      "capture of this error to the author.",
                      s_FatalMessage, name);
#pragma GCC diagnostic pop
        // The box has to come first, since nothing runs after the process is ended.
        Platform::ErrorBox(s_FatalText, kFatalCaption);
        Platform::TerminateNow(-1);
    }
}
