// The signature scanner: pattern parsing, the outward search and its window,
// the image bounds, the three resolution rules and the fatal report.
#include "game/Scanner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace
{
    using Scanner::Element;
    using Scanner::Rule;
    using Scanner::Status;
    using ::testing::HasSubstr;

    constexpr Element W = Scanner::kWildcard;

    const std::string kBoxTail =
        "\n\nModule that caused this error: Unknown.\n\nPlease remove the mod with that DLL and report a capture of "
        "this error to the author.";

    // What the POSIX error box prints for a fatal message: the message cut to
    // 127 characters, the composed text cut to 255.
    std::string FatalOutput(const std::string& message)
    {
        // The message is cut before the tail is added, so a long message cannot push the tail out.
        // The tail is 128 characters, so a message of 127 gives exactly 255 and the second cut
        // takes nothing. The prefix and the last line break count towards neither limit.
        return "[Quorvel DLL Project] " + (message.substr(0, 127) + kBoxTail).substr(0, 255) + "\n";
    }

    std::vector<Element> Parse(const char* text, Status* status = nullptr, std::size_t capacity = 256)
    {
        Scanner::CompareArray elements{};
        std::size_t count = capacity;
        const Status result = Scanner::TryParsePattern(text, elements.data(), count);
        if (status)
            *status = result;
        return {elements.begin(), elements.begin() + static_cast<std::ptrdiff_t>(count)};
    }

    // Builds n pattern bytes, each followed by a blank that the parser ignores. Groups(256) just
    // fits the limit and Groups(257) is one byte over it.
    std::string Groups(std::size_t n)
    {
        std::string text;
        for (std::size_t i = 0; i < n; ++i)
            text += "A5 ";
        return text;
    }

    // A zero-filled image in ordinary memory.
    struct Image
    {
        explicit Image(std::size_t size) : bytes(size, 0) {}
        Platform::ImageSpan Span() const { return {reinterpret_cast<std::uintptr_t>(bytes.data()), bytes.size()}; }
        void Plant(std::size_t offset, const std::vector<std::uint8_t>& data)
        {
            std::memcpy(bytes.data() + offset, data.data(), data.size());
        }
        // The field may start at an odd offset such as 0x101, so the value is copied as bytes
        // instead of stored through an int32 pointer. On x86, -16 becomes F0 FF FF FF.
        void PlantRel32(std::size_t offset, std::int32_t value) { std::memcpy(bytes.data() + offset, &value, 4); }
        std::uintptr_t At(std::size_t offset) const { return reinterpret_cast<std::uintptr_t>(bytes.data()) + offset; }
        // Must keep its size for the life of the image: Span and At hand out addresses into this
        // buffer, and a reallocation would leave them dangling.
        std::vector<std::uint8_t> bytes;
    };

    // An image whose pages are fenced by inaccessible pages on both sides, so a
    // read before its base or past its end faults.
    struct FencedImage
    {
        // Maps the usable pages plus one on either side as a single block, then closes the outer
        // two. With 4096-byte pages, FencedImage(2) maps 16384 bytes and the image is the middle
        // 8192.
        explicit FencedImage(std::size_t pages)
        {
            page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
            size = pages * page;
            total = size + 2 * page;
            void* p = ::mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            EXPECT_NE(p, MAP_FAILED);
            region = static_cast<std::uint8_t*>(p);
            ::mprotect(region, page, PROT_NONE);
            ::mprotect(region + page + size, page, PROT_NONE);
            // Offset 0 is the first byte after the lower fence, so data[-1] and data[size] both
            // fault.
            data = region + page;
        }
        // The object owns the mapping, fences included. Pass it by reference, as PlantThunk does:
        // a copy would unmap the same region a second time.
        ~FencedImage() { ::munmap(region, total); }
        Platform::ImageSpan Span() const { return {reinterpret_cast<std::uintptr_t>(data), size}; }
        void Plant(std::size_t offset, const std::vector<std::uint8_t>& bytes)
        {
            std::memcpy(data + offset, bytes.data(), bytes.size());
        }
        void PlantRel32(std::size_t offset, std::int32_t value) { std::memcpy(data + offset, &value, 4); }
        std::uintptr_t At(std::size_t offset) const { return reinterpret_cast<std::uintptr_t>(data) + offset; }

        std::size_t page = 0, size = 0, total = 0;
        std::uint8_t* region = nullptr;
        std::uint8_t* data = nullptr;
    };

    // Parses and searches in one step. The result is an offset from the image base, not an address
    // as in TryResolve. The parse status is dropped, so the pattern has to be well formed.
    std::optional<std::uintptr_t> Find(const Platform::ImageSpan& span, const char* pattern, std::uint64_t hint)
    {
        const std::vector<Element> elements = Parse(pattern);
        return Scanner::TryFindPattern(span, elements.data(), elements.size(), hint);
    }

    // ---- pattern parse --------------------------------------------------------

    TEST(ScannerParse, TextsBecomeCompareElements)
    {
        struct Case
        {
            const char* text;
            std::vector<Element> expected;
        };
        // The parser joins hex digits and question marks in pairs and skips everything else: the
        // blank in "4 8" is ignored and the digits make 48, while the C of "ABC" finds no partner.
        // A half pair left at the end is not an error.
        const Case cases[] = {
            {"41 B8 05 00 00 00 48 8B ?? 78", {0x41, 0xB8, 0x05, 0x00, 0x00, 0x00, 0x48, 0x8B, W, 0x78}},
            {"48 8b 0d ff", {0x48, 0x8B, 0x0D, 0xFF}},  // lower case like upper case
            {"? ?", {W}},                               // one wildcard across a blank
            {"?\t\n?", {W}},
            {"ABC", {0xAB}},                            // the lone third nibble is dropped
            {"4 8", {0x48}},                            // blanks may split a byte
            {"4G8", {0x48}},                            // letters from G on are ignored
            {"48,8B;?-?", {0x48, 0x8B, W}},             // so is punctuation
            {"4\xC3\xA9" "8", {0x48}},                  // bytes of 128 and more are skipped
            {"48 ?", {0x48}},                           // a lone question mark at the end is dropped
            {"4", {}},
            {"?", {}},
            {"", {}},
            {"0123456789ABCDEF", {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.text);
            // Starts as something other than the expected value, so the check below fails if the
            // parser never writes a status.
            Status status = Status::NotFound;
            EXPECT_EQ(Parse(c.text, &status), c.expected);
            EXPECT_EQ(status, Status::Found);
        }
    }

    TEST(ScannerParse, MalformedTextsAreRefused)
    {
        struct Case
        {
            std::string text;
            Status expected;
        };
        // A question mark and a digit in one pair are refused in either order, and a blank does
        // not keep them apart: in "48 ? 4" the question mark pairs with the 4. A lone question
        // mark at the end was accepted above, so it is the mixing that is refused.
        const Case cases[] = {
            {"4?", Status::SingleNibble},
            {"?4", Status::SingleNibble},
            {"48 ? 4", Status::SingleNibble},
            {"48 A? 00", Status::SingleNibble},
            {Groups(257), Status::TooLong},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.text);
            Status status = Status::Found;
            Parse(c.text.c_str(), &status);
            EXPECT_EQ(status, c.expected);
        }
    }

    TEST(ScannerParse, CapacityIsTheLimit)
    {
        Status status = Status::NotFound;
        EXPECT_EQ(Parse(Groups(256).c_str(), &status).size(), 256u);
        EXPECT_EQ(status, Status::Found);
        // The limit is the count passed in, not the size of the array behind it: with room for 3,
        // the fourth byte 44 is one too many.
        Parse("11 22 33 44", &status, 3);
        EXPECT_EQ(status, Status::TooLong);
        EXPECT_EQ(Parse("11 22 33", &status, 3).size(), 3u);
        EXPECT_EQ(status, Status::Found);
    }

    // ---- search order and window -----------------------------------------------

    TEST(ScannerSearch, CandidatesAlternateOutwardFromTheHint)
    {
        // The hint sits mid-image: 0x100000 below it is 0x80000 and 0x100000 above it is 0x280000,
        // both inside an image of 0x300000 bytes. The two misses that end the table therefore come
        // from the window, not from the image bounds.
        constexpr std::uint64_t h = 0x180000;
        struct Case
        {
            const char* name;
            std::vector<std::int64_t> planted;   // offsets from h
            std::optional<std::int64_t> expected;
        };
        // Distance decides, and upward goes first on a tie: +5 beats -5, but -5 beats +6. The
        // window reaches 0xFFFFF bytes each way, so a distance of 0x100000 is already outside.
        const Case cases[] = {
            {"upward wins at equal distance", {+5, -5}, +5},
            {"nearer downward wins", {+6, -5}, -5},
            {"the hint itself first", {+1, 0}, 0},
            {"one above before one below", {-1, +1}, +1},
            {"one below before two above", {+2, -1}, -1},
            {"lowest downward candidate", {-0xFFFFF}, -0xFFFFF},
            {"highest upward candidate", {+0xFFFFF}, +0xFFFFF},
            {"both window edges", {-0xFFFFF, +0xFFFFF}, +0xFFFFF},
            {"below the window", {-0x100000}, std::nullopt},
            {"above the window", {+0x100000}, std::nullopt},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            Image image(0x300000);
            for (std::int64_t at : c.planted)
                image.Plant(static_cast<std::size_t>(static_cast<std::int64_t>(h) + at), {0xAB, 0xCD, 0xEF, 0x12});
            const auto found = Find(image.Span(), "AB CD ?? 12", h);
            // Asks whether an offset is expected, not whether it is nonzero; the case that expects
            // 0 takes this branch too.
            if (c.expected)
            {
                ASSERT_TRUE(found.has_value());
                // Both sides are made signed because a downward match lies below the hint:
                // 0x17FFFB minus 0x180000 has to come out as -5.
                EXPECT_EQ(static_cast<std::int64_t>(*found) - static_cast<std::int64_t>(h), *c.expected);
            }
            else
                EXPECT_FALSE(found.has_value());
        }
    }

    TEST(ScannerSearch, LowHintsSearchDownToOffsetOne)
    {
        struct Case
        {
            const char* name;
            std::uint64_t hint;
            std::vector<std::size_t> planted;
            std::optional<std::uintptr_t> expected;
        };
        // With hint 0x10 the downward side ends at offset 1, a distance of 0xF, and the upward
        // side goes on alone as far as 0x10 + 0xFFFFF = 0x10000F. In the last case 0x1 and 0x1F
        // are both 0xF away, so the upward one wins.
        const Case cases[] = {
            {"offset one below a low hint", 0x800, {1}, 1},
            {"offset zero is never tested", 0x800, {0}, std::nullopt},
            {"hint zero: empty downward side", 0, {0}, std::nullopt},
            {"hint zero: upward from one", 0, {1}, 1},
            {"upward alone once downward ran out", 0x10, {0x30}, 0x30},
            {"upward reach of a low hint", 0x10, {0x10 + 0xFFFFF}, 0x10 + 0xFFFFF},
            {"nearest of both sides", 0x10, {0x1, 0x1F}, 0x1F},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            Image image(0x180000);
            for (std::size_t at : c.planted)
                image.Plant(at, {0x5E, 0x77, 0x01});
            EXPECT_EQ(Find(image.Span(), "5E 77 01", c.hint), c.expected);
        }
    }

    TEST(ScannerSearch, WholePatternMustMatch)
    {
        Image image(0x1000);
        // Sits right at the hint and agrees in three of four bytes, so a search that stopped
        // comparing early would return 0x100.
        image.Plant(0x100, {0x48, 0x8B, 0x0D, 0x00});      // last byte differs
        image.Plant(0x200, {0x48, 0x8B, 0x0D, 0x99});      // the real one, further away
        EXPECT_EQ(Find(image.Span(), "48 8B 0D 99", 0x100), 0x200u);
        EXPECT_EQ(Find(image.Span(), "48 ?? 0D ??", 0x100), 0x100u);  // wildcards take any byte
    }

    TEST(ScannerSearch, EmptyPatternMatchesAtTheHint)
    {
        Image image(0x1000);
        // With a count of 0 there is nothing to compare, so the element pointer may be null and
        // the first candidate tested wins.
        EXPECT_EQ(Scanner::TryFindPattern(image.Span(), nullptr, 0, 0x123), 0x123u);
        EXPECT_EQ(Scanner::TryFindPattern(image.Span(), nullptr, 0, 0), 1u);  // offset 0 is never tested
    }

    // ---- image bounds ------------------------------------------------------------

    TEST(ScannerBounds, CandidatesStayInsideTheImage)
    {
        FencedImage image(2);
        const std::size_t size = image.size;
        struct Case
        {
            const char* name;
            std::vector<std::pair<std::size_t, std::vector<std::uint8_t>>> planted;
            std::uint64_t hint;
            std::optional<std::uintptr_t> expected;
        };
        // A candidate is valid while its offset plus 4 is at most the image size. At size - 4 the
        // pattern ends with the image; at size - 3 its fourth byte would lie in the upper fence,
        // and reading it would crash. A hint at size + 0x5000 is 0x5004 from the match and within
        // reach; one at size + 0x200000 is not.
        const Case cases[] = {
            {"pattern in the last bytes", {{size - 4, {0xC1, 0xC2, 0xC3, 0xC4}}}, size - 100, size - 4},
            {"pattern one past the end is never read", {{size - 3, {0xC1, 0xC2, 0xC3}}}, size - 100, std::nullopt},
            {"hint past the end, searched downward", {{size - 4, {0xC1, 0xC2, 0xC3, 0xC4}}}, size + 0x5000, size - 4},
            {"hint beyond the window past the end", {{size - 4, {0xC1, 0xC2, 0xC3, 0xC4}}}, size + 0x200000,
             std::nullopt},
            {"pattern in the first bytes after offset 0", {{1, {0xC1, 0xC2, 0xC3, 0xC4}}}, 0x40, 1},
            {"pattern at offset 0 is never tested", {{0, {0xC1, 0xC2, 0xC3, 0xC4}}}, 0x40, std::nullopt},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            // One image serves every case, so the bytes planted by the previous case have to be
            // cleared first.
            std::memset(image.data, 0, size);
            for (const auto& [at, bytes] : c.planted)
                image.Plant(at, bytes);
            EXPECT_EQ(Find(image.Span(), "C1 C2 C3 C4", c.hint), c.expected);
        }
    }

    TEST(ScannerBounds, DegenerateImagesMatchNothing)
    {
        FencedImage image(1);
        image.Plant(0x10, {0xC1, 0xC2});
        EXPECT_FALSE(Find({0, 0}, "C1 C2", 0x10).has_value());
        EXPECT_FALSE(Find({0, 0x1000}, "C1 C2", 0x10).has_value());               // no base
        EXPECT_FALSE(Find({image.Span().base, 1}, "C1 C2", 0).has_value());       // shorter than the pattern
        EXPECT_EQ(Find({image.Span().base, 0x12}, "C1 C2", 0x10), 0x10u);         // exactly fits
        // The second pattern byte is readable memory here, so this miss shows that the span's size
        // sets the limit and not a fault.
        EXPECT_FALSE(Find({image.Span().base, 0x11}, "C1 C2", 0x10).has_value()); // one byte short
    }

    // ---- resolution rules ---------------------------------------------------------

    TEST(ScannerResolve, DirectAddsTheAdjustment)
    {
        Image image(0x2000);
        image.Plant(0x1000, {0x0F, 0xAE, 0xF0, 0x48});
        // The extreme adjustments land about 2 GB from the match, far outside the image, and the
        // status is still Found: the image bounds apply to the match, not to the adjusted address.
        for (std::int32_t a : {0, -123, 26, -15, INT32_MIN, INT32_MAX})
        {
            SCOPED_TRACE(a);
            const auto r = Scanner::TryResolve(image.Span(), 0x1000, "0F AE F0 48", Rule::Direct(a));
            ASSERT_EQ(r.status, Status::Found);
            EXPECT_EQ(r.match, image.At(0x1000));
            EXPECT_EQ(r.address, image.At(0x1000) + static_cast<std::uintptr_t>(static_cast<std::intptr_t>(a)));
        }
    }

    TEST(ScannerResolve, RelativeFollowsTheDisplacement)
    {
        // The example of a 7-byte load: displacement -16 counted from its end.
        Image image(0x2000);
        image.Plant(0x800, {0x48, 0x8B, 0x0D, 0xF0, 0xFF, 0xFF, 0xFF});
        const auto r = Scanner::TryResolve(image.Span(), 0x800, "48 8B 0D ?? ?? ?? ??", Rule::Relative(3));
        ASSERT_EQ(r.status, Status::Found);
        // The field starts at byte 3 and is 4 bytes long, so the displacement counts from match +
        // 7, and 7 - 16 is -9.
        EXPECT_EQ(r.address, image.At(0x800) - 9);

        struct Case
        {
            std::uint32_t k;
            std::int32_t d;
            std::int64_t fromMatch;  // expected result minus the match address
        };
        // The expected distance is k + 4 + d: for k = 19 and d = -0x1000 that is 23 - 0x1000. The
        // ll suffix keeps the sums in 64 bits, since 6 + 0x7FFFFFFF does not fit an int.
        const Case cases[] = {
            {1, 0, 5},
            {1, 1, 6},
            {1, -1, 4},
            {2, INT32_MAX, 6 + 0x7FFFFFFFll},
            {2, INT32_MIN, 6 - 0x80000000ll},
            {3, INT32_MIN + 1, 7 - 0x7FFFFFFFll},
            {4, INT32_MAX - 1, 8 + 0x7FFFFFFEll},
            {19, -0x1000, 23 - 0x1000},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << "k=" << c.k << " d=" << c.d);
            Image local(0x1000);
            local.Plant(0x100, {0x90});
            local.PlantRel32(0x100 + c.k, c.d);
            const auto result = Scanner::TryResolve(local.Span(), 0x100, "90", Rule::Relative(c.k));
            ASSERT_EQ(result.status, Status::Found);
            EXPECT_EQ(static_cast<std::int64_t>(result.address - result.match), c.fromMatch);
        }
    }

    TEST(ScannerResolve, RelativeFieldMustLieInsideTheImage)
    {
        FencedImage image(1);
        // A call opcode in the last byte: its displacement would lie past the end.
        image.Plant(image.size - 1, {0xE8});
        // The one-byte pattern fits, yet its field would take offsets size to size + 3, inside the
        // fence. Such a candidate has to count as no match before the field is read.
        EXPECT_EQ(Scanner::TryResolve(image.Span(), image.size - 1, "E8", Rule::Relative(1)).status,
                  Status::NotFound);
        image.Plant(image.size - 5, {0xE8, 0x00, 0x00, 0x00, 0x00});
        // size - 5 + 1 + 4 + 0 gives size. The field must lie inside the image, but the address it
        // leads to need not.
        EXPECT_EQ(Scanner::TryResolve(image.Span(), image.size - 1, "E8", Rule::Relative(1)).address,
                  image.Span().base + image.size);
    }

    // Thunk: 48 8B 0D <rel32 with 02 as its high byte> E9 <rel32 with FF as its high byte>.
    void PlantThunk(FencedImage& image, std::size_t q, std::int64_t target)
    {
        // The jump opcode is at q + 7 and its displacement fills q + 8 to q + 11, so it counts
        // from q + 12. For q = 0x9000 and target 0x1000 that is -0x800C.
        const std::int64_t d = target - static_cast<std::int64_t>(q + 12);
        ASSERT_LT(d, 0) << "a thunk jumps backwards";
        // From -0x1000000 to -1 the displacement's high byte is FF, as the thunk layout requires.
        // A target further back would plant bytes that are no thunk.
        ASSERT_GE(d, -0x1000000);
        image.Plant(q, {0x48, 0x8B, 0x0D, 0x00, 0x00, 0x00, 0x02, 0xE9});
        image.PlantRel32(q + 8, static_cast<std::int32_t>(d));
    }

    TEST(ScannerResolve, ThunkToFunctionChecksTheJumpTarget)
    {
        const Rule rule = Rule::ThunkToFunction("40 53 48 83");
        struct Case
        {
            const char* name;
            std::vector<std::pair<std::size_t, std::int64_t>> thunks;  // (q, jump target)
            std::optional<std::size_t> expected;
        };
        const std::size_t h = 0x9000;
        // The thunk at h + 1 leads to 0x1100, where the image holds zeros, so the search has to
        // carry on to h + 0x40. The target -0x10 lies in the lower fence, so comparing the second
        // pattern there would crash.
        const Case cases[] = {
            {"thunk at the hint", {{h, 0x1000}}, h},
            {"nearer thunk with a wrong target is passed over", {{h + 1, 0x1100}, {h + 0x40, 0x1000}}, h + 0x40},
            {"target before the image is never read", {{h - 0x1000, -0x10}}, std::nullopt},
            {"no thunk jumps to the function", {{h, 0x1100}, {h - 0x20, 0x1200}}, std::nullopt},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            FencedImage image(16);
            image.Plant(0x1000, {0x40, 0x53, 0x48, 0x83});
            for (const auto& [q, target] : c.thunks)
                PlantThunk(image, q, target);
            const auto r = Scanner::TryResolve(image.Span(), h, Scanner::kThunkPattern, rule);
            if (c.expected)
            {
                ASSERT_EQ(r.status, Status::Found);
                EXPECT_EQ(r.match, image.At(*c.expected));
                // The result is the thunk's own address, not the function's; the jump target
                // serves as a check on the candidate.
                EXPECT_EQ(r.address, image.At(*c.expected));
            }
            else
                EXPECT_EQ(r.status, Status::NotFound);
        }
    }

    TEST(ScannerResolve, ThunkTargetCutByTheImageEndIsNeverRead)
    {
        // The last thunk of the image jumps 3 bytes back, onto the upper three
        // bytes of its own displacement FD FF FF FF: the second pattern's first
        // three bytes are there, its fourth would lie past the end.
        FencedImage image(1);
        const std::size_t q = image.size - 12;
        PlantThunk(image, q, static_cast<std::int64_t>(image.size) - 3);
        EXPECT_EQ(Scanner::TryResolve(image.Span(), q, Scanner::kThunkPattern, Rule::ThunkToFunction("FF FF FF 00"))
                      .status,
                  Status::NotFound);
        // Without the fourth byte the second pattern ends exactly with the image, and the same
        // thunk is accepted.
        EXPECT_EQ(Scanner::TryResolve(image.Span(), q, Scanner::kThunkPattern, Rule::ThunkToFunction("FF FF FF"))
                      .address,
                  image.At(q));
    }

    TEST(ScannerResolve, MalformedPatternsAreReportedNotSearched)
    {
        Image image(0x1000);
        EXPECT_EQ(Scanner::TryResolve(image.Span(), 0x10, "4? 00", Rule::Direct(0)).status, Status::SingleNibble);
        // The image holds no thunk, so getting this status instead of NotFound shows that the
        // rule's own pattern is parsed even when no candidate reaches the target check.
        EXPECT_EQ(Scanner::TryResolve(image.Span(), 0x10, Scanner::kThunkPattern, Rule::ThunkToFunction("?1")).status,
                  Status::SingleNibble);
        EXPECT_EQ(Scanner::TryResolve(image.Span(), 0x10, Groups(300).c_str(), Rule::Relative(1)).status,
                  Status::TooLong);
    }

    TEST(ScannerResolve, RulesDescribeThemselves)
    {
        EXPECT_EQ(Scanner::DescribeRule(Rule::Direct(-123)), "Direct(-123)");
        EXPECT_EQ(Scanner::DescribeRule(Rule::Relative(19)), "Relative(19)");
        EXPECT_EQ(Scanner::DescribeRule(Rule::ThunkToFunction("48 8B")), "ThunkToFunction(48 8B)");
    }

    TEST(ScannerFatal, ModuleFileNameIsThePartAfterTheLastBackslash)
    {
        EXPECT_STREQ(Scanner::ModuleFileName("C:\\Games\\Skyrim\\Data\\SKSE\\Plugins\\LorvaneAE.dll"), "LorvaneAE.dll");
        EXPECT_STREQ(Scanner::ModuleFileName("LorvaneAE.dll"), "LorvaneAE.dll");
        EXPECT_STREQ(Scanner::ModuleFileName(""), "Unknown");
        EXPECT_STREQ(Scanner::ModuleFileName(nullptr), "Unknown");
    }

    // ---- fatal report (each case ends a forked child) --------------------------------

    TEST(ScannerFatalDeathTest, MissingSignatureShowsTheBoxAndExits)
    {
        Image image(0x100000);
        // The statement runs in a child process, so its exit does not end the test. The hint lies
        // more than 0xB00000 bytes past the image end, well outside the window.
        EXPECT_EXIT(Scanner::Resolve(image.Span(), 0xC411F0, "48 8B C4 53", Rule::Direct(0)),
                    ::testing::ExitedWithCode(255),
                    HasSubstr(FatalOutput("Signature with search_start=c411f0 not found!")));
        // The hint appears as its lower 32 bits.
        const std::vector<Element> elements = Parse("11 22");
        EXPECT_EXIT(Scanner::FindPattern(image.Span(), elements.data(), elements.size(), 0x1ABCD1234ull),
                    ::testing::ExitedWithCode(255),
                    HasSubstr(FatalOutput("Signature with search_start=abcd1234 not found!")));
        EXPECT_EXIT(Scanner::Resolve(image.Span(), 0x10, Scanner::kThunkPattern, Rule::ThunkToFunction("40 53")),
                    ::testing::ExitedWithCode(255),
                    HasSubstr(FatalOutput("Signature with search_start=10 not found!")));
    }

    TEST(ScannerFatalDeathTest, MalformedPatternsShowTheirMessages)
    {
        Scanner::CompareArray elements{};
        // Still 256 at the second call below, because the first one runs on the child's copy.
        std::size_t count = elements.size();
        EXPECT_EXIT(Scanner::ParsePattern("48 8? 00", elements.data(), count), ::testing::ExitedWithCode(255),
                    HasSubstr(FatalOutput("? cannot be used in a single nibble, it must be applied per byte (in "
                                          "signature 48 8? 00)")));
        const std::string tooLong = Groups(257);
        EXPECT_EXIT(Scanner::ParsePattern(tooLong.c_str(), elements.data(), count), ::testing::ExitedWithCode(255),
                    HasSubstr(FatalOutput("Signature too long, limit is 256.")));
        Image image(0x1000);
        EXPECT_EXIT(Scanner::Resolve(image.Span(), 0x10, Scanner::kThunkPattern, Rule::ThunkToFunction("40 5?")),
                    ::testing::ExitedWithCode(255),
                    HasSubstr(FatalOutput("? cannot be used in a single nibble, it must be applied per byte (in "
                                          "signature 40 5?)")));
    }

    TEST(ScannerFatalDeathTest, LongMessagesAreCutTo127Characters)
    {
        // The single-nibble message with a long pattern text: the message is cut,
        // the rest of the box text follows it.
        const std::string text = Groups(40) + "4?";
        // 79 characters stand before the pattern text, so the cut at 127 leaves its first 48,
        // which are 16 of the 40 groups. The "4?" that caused the error is no longer shown.
        const std::string full =
            "? cannot be used in a single nibble, it must be applied per byte (in signature " + text + ")";
        Scanner::CompareArray elements{};
        std::size_t count = elements.size();
        // Guards the test's own input, here 202 characters: with a message under the limit the
        // next check would pass without any cut.
        ASSERT_GT(full.size(), 127u);
        EXPECT_EXIT(Scanner::ParsePattern(text.c_str(), elements.data(), count), ::testing::ExitedWithCode(255),
                    HasSubstr(FatalOutput(full)));
        // At 122 characters this text stays under the limit and appears whole. It is passed as an
        // argument to "%s", so its characters are not read as a format.
        EXPECT_EXIT(Scanner::ReportFatal("%s", text.c_str()), ::testing::ExitedWithCode(255),
                    HasSubstr(FatalOutput(text)));
        EXPECT_EXIT(Scanner::ReportFatal("%d and %s", 42, "short"), ::testing::ExitedWithCode(255),
                    HasSubstr(FatalOutput("42 and short")));
    }
}
