// The signature scanner: pattern texts through TryParsePattern, and searches
// with each rule through TryResolve, checked against a plain model: the
// pattern split into byte pairs, every candidate tried in the documented
// order (h, h+1, h-1, h+2, ... inside the window, never offset 0, the rule's
// bytes inside the image), the rule applied to the first that matches.
//
// Input: one byte picks the pattern: a quarter of the inputs take an entry of
// the plug-in's table (its pattern and rule, planted once in the image with
// its wildcards left to the input), the others a pattern text and a rule of
// their own (and a second pattern); then a hint, and the bytes that remain
// are the image.
#include "FuzzSupport.h"
#include "game/EntryPoints.h"
#include "game/Scanner.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace
{
    using Scanner::Element;
    using Scanner::RuleKind;
    using Scanner::Status;

    struct Parsed
    {
        Status status = Status::Found;
        std::vector<Element> elements;
    };

    // Keeps the digits and question marks (other characters are ignored),
    // then reads them two by two; a lone last one is dropped.
    Parsed ModelParse(const char* text, std::size_t capacity)
    {
        Parsed out;
        std::string kept;
        for (const char* p = text; p && *p; ++p)
        {
            char c = *p;
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
            if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || c == '?')
                kept += c;
        }
        auto value = [](char c) { return c <= '9' ? c - '0' : c - 'A' + 10; };
        for (std::size_t i = 0; i + 1 < kept.size(); i += 2)
        {
            const char a = kept[i], b = kept[i + 1];
            if ((a == '?') != (b == '?'))
            {
                out.status = Status::SingleNibble;
                return out;
            }
            if (out.elements.size() == capacity)
            {
                out.status = Status::TooLong;
                return out;
            }
            out.elements.push_back(a == '?' ? Scanner::kWildcard : static_cast<Element>(value(a) * 16 + value(b)));
        }
        return out;
    }

    std::int32_t Rel32(const std::uint8_t* image, std::uint64_t at)
    {
        std::int32_t v;
        std::memcpy(&v, image + at, 4);
        return v;
    }

    bool Matches(const std::uint8_t* image, std::uint64_t at, const std::vector<Element>& elements)
    {
        for (std::size_t i = 0; i < elements.size(); ++i)
            if (elements[i] < Scanner::kWildcard && elements[i] != image[at + i])
                return false;
        return true;
    }

    // The model's resolution: status, match offset and result offset.
    struct Outcome
    {
        Status status = Status::NotFound;
        std::uint64_t match = 0;
        std::uint64_t address = 0;  // from the image's base, wrapping like an address does
    };

    Outcome ModelResolve(const std::uint8_t* image, std::uint64_t size, std::uint64_t hint, const char* pattern,
                         const Scanner::Rule& rule)
    {
        Outcome out;
        const Parsed first = ModelParse(pattern, Scanner::kMaxElements);
        if (first.status != Status::Found)
        {
            out.status = first.status;
            return out;
        }
        Parsed second;
        std::uint64_t span = first.elements.size();
        if (rule.kind == RuleKind::Relative)
            span = std::max<std::uint64_t>(span, std::uint64_t{rule.operand} + 4);
        if (rule.kind == RuleKind::ThunkToFunction)
        {
            second = ModelParse(rule.second, Scanner::kMaxElements);
            if (second.status != Status::Found)
            {
                out.status = second.status;
                return out;
            }
            span = std::max<std::uint64_t>(span, Scanner::kThunkLength);
        }
        if (size < span)
            return out;
        const std::uint64_t last = size - span;
        const bool firstFixed = !first.elements.empty() && first.elements[0] < Scanner::kWildcard;
        auto accept = [&](std::uint64_t x) {
            if (x == 0 || x > last || (firstFixed && image[x] != first.elements[0]) || !Matches(image, x, first.elements))
                return false;
            if (rule.kind != RuleKind::ThunkToFunction)
                return true;
            const std::int64_t t = static_cast<std::int64_t>(x) + 12 + Rel32(image, x + Scanner::kThunkJumpField);
            return t >= 0 && size >= second.elements.size() &&
                   static_cast<std::uint64_t>(t) <= size - second.elements.size() &&
                   Matches(image, static_cast<std::uint64_t>(t), second.elements);
        };
        // Distances at which a candidate can lie inside the image.
        const std::uint64_t nearest = hint > last ? hint - last : 0;
        const std::uint64_t farthest = std::max(hint, last >= hint ? last - hint : 0);
        for (std::uint64_t d = nearest; d < Scanner::kWindow && d <= farthest; ++d)
        {
            std::optional<std::uint64_t> x;
            if (d > 0 && hint + d >= hint && accept(hint + d))
                x = hint + d;
            else if (d <= hint && accept(hint - d))
                x = hint - d;
            if (!x)
                continue;
            out.status = Status::Found;
            out.match = *x;
            switch (rule.kind)
            {
            case RuleKind::Direct: out.address = *x + static_cast<std::uint64_t>(std::int64_t{rule.adjustment}); break;
            case RuleKind::Relative:
                out.address = *x + rule.operand + 4 + static_cast<std::uint64_t>(std::int64_t{Rel32(image, *x + rule.operand)});
                break;
            case RuleKind::ThunkToFunction: out.address = *x; break;
            }
            return out;
        }
        return out;
    }

    void Compare(const std::uint8_t* image, std::size_t size, std::uint64_t hint, const std::string& pattern,
                 const Scanner::Rule& rule, const char* what)
    {
        const Platform::ImageSpan span{reinterpret_cast<std::uintptr_t>(image), size};
        const Scanner::Resolution got = Scanner::TryResolve(span, hint, pattern.c_str(), rule);
        const Outcome want = ModelResolve(image, size, hint, pattern.c_str(), rule);
        const std::string detail = std::string(what) + ": pattern " + Fuzz::Show(pattern) + ", rule " +
                                   Scanner::DescribeRule(rule) + ", hint " + std::to_string(hint) + ", size " +
                                   std::to_string(size) + ", model " + std::to_string(static_cast<int>(want.status)) +
                                   " at " + std::to_string(want.match) + ", scanner " +
                                   std::to_string(static_cast<int>(got.status)) + " at " +
                                   std::to_string(got.match - span.base);
        FUZZ_CHECK(got.status == want.status, detail);
        if (want.status != Status::Found)
            return;
        FUZZ_CHECK(got.match == span.base + want.match, detail);
        FUZZ_CHECK(got.address == span.base + want.address, detail);
    }

    // A pattern text as text, and, half the time, as hex pairs from bytes.
    std::string PatternText(FuzzedDataProvider& in)
    {
        if (in.ConsumeBool())
            return in.ConsumeRandomLengthString(400);
        std::string text;
        const std::size_t n = in.ConsumeIntegralInRange<std::size_t>(0, 40);
        for (std::size_t i = 0; i < n; ++i)
        {
            const std::uint8_t b = in.ConsumeIntegral<std::uint8_t>();
            char pair[4];
            if (b < 32)
                std::snprintf(pair, sizeof(pair), "?? ");
            else
                std::snprintf(pair, sizeof(pair), "%02X ", b);
            text += pair;
        }
        return text;
    }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    const bool fromTable = in.ConsumeIntegral<std::uint8_t>() < 64;
    std::string text, second;
    Scanner::Rule rule;
    const GameEntryPoint* entry = nullptr;
    if (fromTable)
    {
        const auto all = EntryPoints::All();
        entry = all[in.ConsumeIntegralInRange<std::size_t>(0, all.size() - 1)];
        text = entry->SearchPattern();
        rule = entry->SearchRule();
    }
    else
    {
        text = PatternText(in);
        switch (in.ConsumeIntegralInRange(0, 2))
        {
        case 0: rule = Scanner::Rule::Direct(in.ConsumeIntegral<std::int32_t>()); break;
        case 1: rule = Scanner::Rule::Relative(in.ConsumeIntegralInRange<std::uint32_t>(0, 300)); break;
        default:
            second = PatternText(in);
            rule = Scanner::Rule::ThunkToFunction(second.c_str());
            break;
        }

        // The parse alone, with a capacity of the input's choice.
        const std::size_t capacity = in.ConsumeIntegralInRange<std::size_t>(0, Scanner::kMaxElements + 8);
        std::vector<Element> elements(capacity + 1, 0xBEEF);
        std::size_t count = capacity;
        const Status status = Scanner::TryParsePattern(text.c_str(), elements.data(), count);
        const Parsed model = ModelParse(text.c_str(), std::min(capacity, Scanner::kMaxElements));
        FUZZ_CHECK(status == model.status, Fuzz::Show(text));
        FUZZ_CHECK(count <= std::min(capacity, Scanner::kMaxElements) && elements[capacity] == 0xBEEF,
                   Fuzz::Show(text));
        if (status == Status::Found)
            FUZZ_CHECK(std::vector<Element>(elements.begin(), elements.begin() + static_cast<std::ptrdiff_t>(count)) ==
                           model.elements,
                       Fuzz::Show(text));
    }

    std::uint64_t hint = in.ConsumeIntegral<std::uint64_t>();
    const bool anyHint = in.ConsumeBool();
    const std::size_t plant = in.ConsumeIntegral<std::uint16_t>();
    std::vector<std::uint8_t> image = in.ConsumeRemainingBytes<std::uint8_t>();
    if (image.empty())
        return 0;
    if (!anyHint)  // else a hint near the image
        hint %= image.size() + 64;
    if (entry)
    {
        // The entry's pattern planted in the image, its wildcards left as
        // the input's bytes, so that it is found or just missed.
        const Parsed pattern = ModelParse(text.c_str(), Scanner::kMaxElements);
        const std::size_t at = plant % image.size();
        for (std::size_t i = 0; i < pattern.elements.size() && at + i < image.size(); ++i)
            if (pattern.elements[i] < Scanner::kWildcard)
                image[at + i] = static_cast<std::uint8_t>(pattern.elements[i]);
    }
    Compare(image.data(), image.size(), hint, text, rule, entry ? entry->Name() : "text");
    return 0;
}
