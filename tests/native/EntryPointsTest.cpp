// The entry-point table: its content against the reference listing, and every
// entry resolved against the synthetic game image - eagerly at load, lazily on
// first use, moved away from its hint, damaged, or next to a decoy.
#include "game/EntryPoints.h"
#include "SyntheticImage.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace
{
    using LorvaneModel::SyntheticImage;
    using ::testing::HasSubstr;

    // One expected row. Rows are compared with EntryPoints::All() by position, so a new entry has
    // to be inserted here at the same index as in the table, eager rows before lazy ones.
    struct Listed
    {
        const char* name;
        EntryKind kind;
        // Compared character by character, so spacing and letter case count: NodeTypeId1 keeps its
        // lower-case "0f" because the table spells it that way.
        const char* pattern;
        // Offset from the image base where the search starts, not an absolute address; the
        // resolution tests add image.Base() to it.
        std::uint64_t hint;
        // Has to equal the text from Scanner::DescribeRule exactly. For a thunk row that includes
        // the whole second pattern in the parentheses, so a changed pattern must be edited in both
        // columns.
        const char* rule;
        bool eager;
    };

    // The entry points as the game-interface documentation lists them, in order.
    const Listed kListing[] = {
        {"LoadPatchSite1", EntryKind::CodeLocation, "48 8B C4 53 ?? 57 48 83 EC 60 0F 29 70 B8", 0xC411F0, "Direct(-123)", true},
        {"LoadPatchSite2", EntryKind::CodeLocation, "41 B8 05 00 00 00 48 8B ?? 78", 0xC41AA9, "Direct(0)", true},
        {"MainUpdateCallSite", EntryKind::CallSite, "E8 ?? ?? ?? FF 48 8B 5C 24 70 44 3A E5", 0x6CAF64, "Direct(0)", true},
        {"UpdateCameraSite", EntryKind::CodeLocation, "48 8D 54 24 40 FF 50 18 BE FF FF FF FF", 0x50EF6F, "Direct(0)", true},
        {"NodeUpdateCallSite", EntryKind::CallSite, "E8 ?? ?? ?? 00 48 8B 03 48 8B CB FF 90 A8 02 00 00", 0x6CE107, "Direct(0)", true},
        {"VirtualCall468Site", EntryKind::CallSite, "FF 90 68 04 00 00 4C 8B F8", 0x282A3B, "Direct(0)", true},
        {"BothRootsCallSite", EntryKind::CallSite, "E8 ?? ?? ?? 00 48 8B 8E F0 00 00 00 E8 ?? ?? ?? FF 48 85 C0", 0x6C82F2, "Direct(0)", true},
        {"VirtualCall388Site1", EntryKind::CallSite, "FF 90 88 03 00 00 84 C0 0F 84 ?? ?? ?? 00 F3 0F 10 ?? ?? ?? ?? 00", 0x725F64, "Direct(0)", true},
        {"ControllerBufferSite", EntryKind::CodeLocation, "0F 2F 05 ?? ?? ?? 01 0F 86 A2 01 00 00", 0x726CBE, "Direct(0)", true},
        {"GatedFn", EntryKind::Function, "4C 8B DC 49 89 73 18 4D 89 73 20", 0xB01140, "Direct(0)", true},
        {"ModelReferenceEffect1Site", EntryKind::CodeLocation, "F6 C2 01 74 6A 4D 39 6E 30 74 64 49 8B CE", 0x5738EB, "Direct(0)", true},
        {"ModelReferenceEffect2Site", EntryKind::CallSite, "E8 ?? 0F 00 00 84 C0 75 07", 0x573615, "Direct(0)", true},
        {"ShaderReferenceEffect1Site", EntryKind::CallSite, "E8 ?? ?? ?? 00 84 C0 74 7F 41 0F 28 C1", 0x57B3D1, "Direct(0)", true},
        {"ShaderReferenceEffect2Site", EntryKind::CallSite, "FF 90 D8 01 00 00 8B 86 30 01 00 00", 0x57B4E5, "Direct(0)", true},
        {"VirtualCall388Site2", EntryKind::CallSite, "FF 90 88 03 00 00 84 C0 40 0F 94 C6 EB 03", 0x55C291, "Direct(0)", true},
        {"VirtualCall388Site3", EntryKind::CallSite, "FF 90 88 03 00 00 84 C0 75 21 48 8D 54 24 78", 0x76A4C3, "Direct(0)", true},
        {"NopPatchSite1", EntryKind::CodeLocation, "48 8B 45 88 8B 88 C4 00 00 00 81 E1 E0 00 00 00", 0x5FF0CE, "Direct(0)", true},
        {"NopPatchSite2", EntryKind::CodeLocation, "44 0F 29 44 24 30 44 0F 28 C1 48 8B D9", 0x6150B9, "Direct(0)", true},
        {"NopPatchSite3", EntryKind::CodeLocation, "44 0F 29 44 24 30 48 8B D9 F3 44 0F 10 41 48", 0x615259, "Direct(0)", true},
        {"FlagHookFn1", EntryKind::Function, "40 53 48 83 EC 20 8B 05 ?? ?? ?? 02 48 8B D9 39 41 3C 75 26", 0x9A2400, "ThunkToFunction(40 53 48 83 EC 20 8B 05 ?? ?? ?? 02 48 8B D9 39 41 3C 75 26)", true},
        {"FlagHookFn2", EntryKind::Function, "40 57 48 83 EC 20 48 8B F9 33 C0 48 8B 49 28 48 85 C9 74 07 83 79 18 09 0F 93 C0 84 C0 75 29", 0x9A2410, "ThunkToFunction(40 57 48 83 EC 20 48 8B F9 33 C0 48 8B 49 28 48 85 C9 74 07 83 79 18 09 0F 93 C0 84 C0 75 29)", true},
        {"VirtualCall468TargetFn", EntryKind::Function, "8B 15 ?? ?? ?? 03 65 48 8B 04 25 58 00 00 00 48 8B 04 D0 BA F8 05 00 00", 0x2A3C30, "Direct(0)", true},
        {"ModelReferenceEffect1Fn", EntryKind::Function, "40 56 48 83 EC 20 F6 81 D0 00 00 00 01", 0x574560, "Direct(0)", true},
        {"ModelReferenceEffect2Fn", EntryKind::Function, "40 53 55 56 57 41 54 41 55 41 56 41 57 48 81 EC C8 00 00 00 48 C7 44 24 40 FE FF FF FF", 0x574600, "Direct(0)", true},
        {"ShaderReferenceEffect1Fn", EntryKind::Function, "40 53 57 41 56 48 83 EC 20 8B 81 30 01 00 00", 0x57CFC0, "Direct(0)", true},
        {"ClassifyObjectFn", EntryKind::Function, "48 83 EC 38 4C 8B D1 49 8B C0", 0x9784F0, "Direct(0)", true},
        {"NodeTypeId1", EntryKind::TypeIdentity, "48 8D 0D ?? ?? ?? 02 0F 1F 00 48 3B C1 0f 84 E4 00 00 00", 0x1CE596, "Relative(3)", true},
        {"NodeTypeId2", EntryKind::TypeIdentity, "48 8D 0D ?? ?? ?? ?? 48 3B C1 74 4D 48 8B 40 08 48 85 C0 75 F2 8B 47 28", 0x1DF1E9, "Relative(3)", true},
        {"NodeTypeId3", EntryKind::TypeIdentity, "48 8D 0D ?? ?? ?? 02 48 3B C1 75 1E 41 B0 01", 0xD7A966, "Relative(3)", true},
        {"GameBoolVar", EntryKind::Variable, "88 05 ?? ?? ?? 02 40 0F B6 C7", 0x30FDA6, "Relative(2)", true},
        {"NodeUpdateTimeVar", EntryKind::Variable, "F3 0F 10 05 ?? ?? ?? 01 48 8D 54 24 30 48 8B 89 98 00 00 00", 0x15BDE4, "Relative(4)", true},
        {"DefaultFOVVar", EntryKind::Variable, "F3 0F 11 35 ?? ?? ?? 01 0F 28 B4 24 80 00 00 00", 0x32CFA5, "Relative(4)", true},
        {"NearDistanceVar", EntryKind::Variable, "F3 0F 10 1D ?? ?? ?? 01 0F 28 D1 F3 0F 10 A3 94 01 00 00", 0x3CAE87, "Relative(4)", true},
        {"CameraDistanceBaseVar", EntryKind::Variable, "F3 0F 10 05 ?? ?? ?? 01 F3 0F 11 41 78 84 D2", 0x87C6D0, "Relative(4)", true},
        {"SittingMaxLookingDownVar", EntryKind::Variable, "F3 0F 10 35 ?? ?? ?? 01 F3 0F 59 35 ?? ?? ?? 01 44 0F 2F C7", 0x615322, "Relative(4)", true},
        {"MountedMaxLookingUpVar", EntryKind::Variable, "F3 0F 10 3D ?? ?? ?? 01 F3 0F 59 3D ?? ?? ?? ?? EB ?? 48 8B ?? E8", 0x61512A, "Relative(4)", true},
        {"MountedMaxLookingDownVar", EntryKind::Variable, "F3 0F 10 35 ?? ?? ?? 01 F3 0F 59 35 ?? ?? ?? ?? F3 0F 10 3D ?? ?? ?? 01", 0x6152C1, "Relative(4)", true},
        {"FlyingMaxLookingUpVar", EntryKind::Variable, "F3 0F 10 3D ?? ?? ?? 01 F3 0F 59 3D ?? ?? ?? ?? EB ?? 8B 83 C0", 0x6152F7, "Relative(4)", true},
        {"FlyingMaxLookingDownVar", EntryKind::Variable, "F3 0F 10 35 ?? ?? ?? 01 F3 0F 10 3D ?? ?? ?? 01 F3 0F 59 3D ?? ?? ?? ?? EB ?? 8B 83 C0", 0x6152EF, "Relative(4)", true},
        {"GameBoolFn", EntryKind::Function, "48 8B 91 A0 01 00 00 48 85 D2 74 09", 0x9A2440, "ThunkToFunction(48 8B 91 A0 01 00 00 48 85 D2 74 09)", true},
        {"SlotRefreshFn", EntryKind::Function, "40 53 48 83 EC 30 48 8B 05 ?? ?? ?? ?? 48 8B D9 48 39 81 B8 00 00 00", 0x55D9F0, "Direct(0)", true},
        {"PlayerVar", EntryKind::Variable, "48 8B 0D ?? ?? ?? 02 E8 ?? ?? ?? 00 48 8B D0 48 8D 4F 70", 0x17C5E6, "Relative(3)", true},
        {"CameraVar", EntryKind::Variable, "48 8B 0D ?? ?? ?? 02 0F 28 CE E8 ?? ?? ?? 00 0F 28 74 24 30", 0x2D1E28, "Relative(3)", false},
        {"MenuManagerVar", EntryKind::Variable, "48 8B 05 ?? ?? ?? ?? 83 B8 60 01 00 00 00 77 17", 0x1503AF, "Relative(3)", false},
        {"StatusObjectVar", EntryKind::Variable, "48 8B 0D ?? ?? ?? ?? 48 85 C9 74 30", 0x5DE790, "Relative(3)", false},
        {"ControlsObjectVar", EntryKind::Variable, "48 8B 0D ?? ?? ?? 02 41 B1 01 45 0F B6 C1 E8 ?? ?? ?? 00 39 5D 1B", 0x30FBFF, "Relative(3)", false},
        {"UpdateNodeFn", EntryKind::Function, "40 53 48 83 EC 20 48 8B 01 45 33 C0 48 8B D9 FF 90 60 01 00 00", 0xC7EDA0, "Direct(0)", false},
        {"AcquireLockFn", EntryKind::Function, "39 07 75 0A F0 FF 47 04 48 83 C4 20 5F C3 8B 47 04", 0xC2CD5F, "Direct(-15)", false},
        {"ReleaseLockFn", EntryKind::Function, "0F AE F0 48 83 C4 20 5B C3 CC", 0xC2CFF6, "Direct(26)", false},
        {"IsMenuOpenFn", EntryKind::Function, "40 53 48 83 EC 40 48 C7 44 24 20 FE FF FF FF 33 C0", 0xF05300, "Direct(0)", false},
        {"MakeNameFn", EntryKind::Function, "40 53 48 83 EC 20 48 C7 01 00 00 00 00 48 8B D9", 0xC4F780, "Direct(0)", false},
    };

    // Builds the full text expected on stderr when a signature is missing. The hint is passed as
    // lower-case hex without a prefix, so 0x15BDE4 becomes "15bde4".
    std::string NotFoundBox(const char* hint)
    {
        return std::string("[Quorvel DLL Project] Signature with search_start=") + hint +
               " not found!\n\nModule that caused this error: Unknown.\n\nPlease remove the mod with that DLL and "
               "report a capture of this error to the author.\n";
    }

    // Gives the table position that Options::damaged and the decoy records use to name an entry.
    // It is the same numbering as the index into EntryPoints::All().
    std::size_t Index(const GameEntryPoint& entry) { return SyntheticImage::IndexOf(entry); }

    TEST(EntryPointTable, MatchesTheReferenceListing)
    {
        // Stops the test on a size mismatch, because the loop below reads both arrays with one
        // index. The two counts that follow add up to the 51 rows: 42 + 9.
        ASSERT_EQ(std::size(kListing), EntryPoints::kCount);
        EXPECT_EQ(EntryPoints::kEagerCount, 42u);
        EXPECT_EQ(EntryPoints::kLazyCount, 9u);
        const auto all = EntryPoints::All();
        for (std::size_t i = 0; i < EntryPoints::kCount; ++i)
        {
            const Listed& listed = kListing[i];
            const GameEntryPoint& entry = *all[i];
            SCOPED_TRACE(listed.name);
            EXPECT_STREQ(entry.Name(), listed.name);
            EXPECT_EQ(entry.Kind(), listed.kind);
            EXPECT_STREQ(entry.Pattern(), listed.pattern);
            EXPECT_EQ(entry.Hint(), listed.hint);
            EXPECT_EQ(Scanner::DescribeRule(entry.SearchRule()), listed.rule);
            EXPECT_EQ(entry.When(), listed.eager ? EntryWhen::Eager : EntryWhen::Lazy);
            // Ties the flag to the position: index 41 (PlayerVar) is the last eager row and index
            // 42 (CameraVar) the first lazy one. An eager entry placed among the lazy ones fails
            // here.
            EXPECT_EQ(i < EntryPoints::kEagerCount, listed.eager);
        }
        // Twelve bytes: a seven-byte load relative to the next instruction, then a five-byte E9
        // jump. The final FF is the top byte of the jump's signed displacement, so only backward
        // jumps of at most 0x1000000 bytes match.
        EXPECT_STREQ(Scanner::kThunkPattern, "48 8B 0D ?? ?? ?? 02 E9 ?? ?? ?? FF");
    }

    TEST(EntryPointTable, EntriesAreWellFormedAndFoundByName)
    {
        std::set<std::string> names;
        for (GameEntryPoint* entry : EntryPoints::All())
        {
            SCOPED_TRACE(entry->Name());
            // insert() reports false in .second when the name is already in the set, which is how
            // a duplicate shows up. Find() looks entries up by name, so two equal names would
            // leave one of them unreachable.
            EXPECT_TRUE(names.insert(entry->Name()).second) << "duplicate name";
            EXPECT_EQ(EntryPoints::Find(entry->Name()), entry);

            Scanner::CompareArray elements{};
            // In and out value: it goes in as the capacity of the array and comes back as the
            // number of parsed pattern elements, which the displacement check below relies on.
            std::size_t count = elements.size();
            ASSERT_EQ(Scanner::TryParsePattern(entry->SearchPattern(), elements.data(), count), Scanner::Status::Found);
            const Scanner::Rule rule = entry->SearchRule();
            // The operand is the offset of a four-byte displacement inside the match. PlayerVar
            // has Relative(3), so bytes 3 to 6 are read and 3 + 4 = 7 must not exceed its 19
            // elements.
            if (rule.kind == Scanner::RuleKind::Relative)
                EXPECT_LE(rule.operand + 4u, count) << "displacement field outside the pattern";
            if (rule.kind == Scanner::RuleKind::ThunkToFunction)
            {
                // The first parse replaced count with a length, so the capacity has to be restored
                // before the array is used for the second pattern.
                count = elements.size();
                EXPECT_EQ(Scanner::TryParsePattern(rule.second, elements.data(), count), Scanner::Status::Found);
                // For a thunk entry the listed pattern describes the function behind the jump, not
                // the bytes at the hint, so it has to appear as the rule's second pattern.
                EXPECT_EQ(rule.second, entry->Pattern());
            }
        }
        EXPECT_EQ(EntryPoints::Find("NoSuchFn"), nullptr);
        EXPECT_EQ(EntryPoints::Find(nullptr), nullptr);
        // Pins the border between the two groups from both sides, so an entry that slips from one
        // group into the other is noticed even if the counts still agree.
        EXPECT_EQ(&EntryPoints::PlayerVar, EntryPoints::Eager().back());
        EXPECT_EQ(&EntryPoints::CameraVar, EntryPoints::Lazy().front());
        EXPECT_STREQ(EntryKindName(EntryKind::TypeIdentity), "type identity");
    }

    // The entry points are global objects whose resolved slots outlive a single test. The fixture
    // empties them before and after each test, so no test sees addresses that point into another
    // test's image.
    class EntryPointResolution : public ::testing::Test
    {
    protected:
        void SetUp() override { ClearEntryPointSlots(); }
        void TearDown() override
        {
            // The image is a local of the test body and is already destroyed when this runs. Slots
            // and host image are therefore both reset, or a later lazy lookup could use freed
            // memory; the sink is removed so that CountMatches stops receiving lines.
            ClearEntryPointSlots();
            Scanner::SetHostImage({});
            Scanner::SetTraceSink(nullptr);
        }

        // Compares each probe with what the image recorded while planting, including entries it
        // left damaged. The probes must come from this same image and be in table order, since
        // both sides are read by index.
        static void ExpectAllAsPlanted(const SyntheticImage& image,
                                       const std::array<EntryPoints::Probe, EntryPoints::kCount>& probes)
        {
            for (std::size_t i = 0; i < probes.size(); ++i)
            {
                const auto& probe = probes[i];
                const auto& expected = image.Expected(i);
                SCOPED_TRACE(probe.entry->Name());
                // A failed ASSERT returns from this helper only; the calling test carries on with
                // its next image.
                ASSERT_EQ(probe.resolution.status == Scanner::Status::Found, expected.present);
                if (expected.present)
                {
                    // match is where the signature was found, address is the result after the rule
                    // was applied. ReleaseLockFn matches at 0xC2CFF6 and Direct(26) moves it to
                    // 0xC2D010, so an error in either step is caught separately.
                    EXPECT_EQ(probe.resolution.match, expected.match);
                    EXPECT_EQ(probe.resolution.address, expected.address);
                }
            }
        }
    };

    // Follows the life of a slot: the load fills the eager ones and leaves the lazy ones empty,
    // then the first address() call on a lazy entry runs its search.
    TEST_F(EntryPointResolution, EagerAtLoadLazyOnFirstUse)
    {
        SyntheticImage image;
        ResolveEagerEntryPoints(image.Span());
        for (GameEntryPoint* entry : EntryPoints::Eager())
        {
            SCOPED_TRACE(entry->Name());
            // Checked before address() is called, because address() can itself resolve an entry
            // and would hide one that the load had skipped.
            EXPECT_TRUE(entry->IsResolved());
            EXPECT_EQ(entry->address(), image.Expected(*entry).address);
        }
        // Needs its own loop ahead of the next one: asking for an address there resolves the
        // entry, after which this check would fail.
        for (GameEntryPoint* entry : EntryPoints::Lazy())
            EXPECT_FALSE(entry->IsResolved()) << entry->Name();
        for (GameEntryPoint* entry : EntryPoints::Lazy())
        {
            SCOPED_TRACE(entry->Name());
            EXPECT_EQ(entry->address(), image.Expected(*entry).address);
            EXPECT_TRUE(entry->IsResolved());
        }

        // Some spot checks against the layout the image promises.
        EXPECT_EQ(EntryPoints::LoadPatchSite1.address(), image.Base() + 0xC411F0 - 123);
        EXPECT_EQ(EntryPoints::ReleaseLockFn.address(), image.Base() + 0xC2CFF6 + 26);
        // A thunk entry resolves to the thunk itself, here exactly at its hint. The function
        // behind the jump is used to confirm the match and is not the returned address.
        EXPECT_EQ(EntryPoints::GameBoolFn.address(), image.Base() + 0x9A2440);
        // The patterns fix the top byte of the displacement, which is why variables live in two
        // regions. PlayerVar needs 02: the next instruction is at 0x17C5ED, so its target lies
        // between 0x217C5ED and 0x317C5EC. NodeUpdateTimeVar needs 01 and lands about 0x1000000
        // lower.
        EXPECT_GE(EntryPoints::PlayerVar.address(), image.Base() + SyntheticImage::kFarVariables);
        EXPECT_GE(EntryPoints::NodeUpdateTimeVar.address(), image.Base() + SyntheticImage::kNearVariables);
    }

    TEST_F(EntryPointResolution, VariableSlotsHoldTheGlobalsAddress)
    {
        SyntheticImage image;
        ResolveEagerEntryPoints(image.Span());
        // The slot holds the address of the game's pointer, not the pointer's value, hence the
        // void**. That allows it to be resolved at load while the global is still null, and a
        // later read sees whatever has been stored since.
        void** global = EntryPoints::PlayerVar.as<void*>();
        EXPECT_EQ(*global, nullptr);  // no player yet
        int player = 0;
        *global = &player;            // the game creates its player later
        EXPECT_EQ(*EntryPoints::PlayerVar.as<void*>(), &player);
    }

    TEST_F(EntryPointResolution, EveryEntryFoundWhenMovedInsideTheWindow)
    {
        // The largest shifts are 0xFFFC0, which is 0x40 bytes short of the 0x100000 limit. Both
        // signs are tried because the search runs in both directions from the hint.
        for (std::int64_t shift : {0ll, 0x80000ll, -0x80000ll, 0xFFFC0ll, -0xFFFC0ll})
        {
            SCOPED_TRACE(shift);
            SyntheticImage::Options options;
            options.shift = shift;
            SyntheticImage image(options);
            ExpectAllAsPlanted(image, EntryPoints::TryResolveAll(image.Span()));
        }
    }

    TEST_F(EntryPointResolution, NoEntryFoundWhenMovedToTheWindowEdge)
    {
        // The limit is exclusive: a signature exactly 0x100000 bytes from its hint is not found,
        // while the decoy test finds one at 0xFFFFF.
        for (std::int64_t shift : {0x100000ll, -0x100000ll})
        {
            SCOPED_TRACE(shift);
            SyntheticImage::Options options;
            options.shift = shift;
            SyntheticImage image(options);
            // TryResolveAll reports a failure in the probe instead of ending the process, so every
            // entry can be examined in one run.
            for (const auto& probe : EntryPoints::TryResolveAll(image.Span()))
                EXPECT_EQ(probe.resolution.status, Scanner::Status::NotFound) << probe.entry->Name();
        }
    }

    TEST_F(EntryPointResolution, ADamagedSignatureIsMissingAndNoOtherIs)
    {
        for (std::size_t i = 0; i < EntryPoints::kCount; ++i)
        {
            const GameEntryPoint& entry = *EntryPoints::All()[i];
            // Every entry is tested with its first byte damaged. Thunk entries get a second image
            // in which the thunk is intact but the function behind it is not, which shows that the
            // jump target is really checked.
            std::vector<SyntheticImage::Damage> kinds = {SyntheticImage::Damage::FirstByte};
            if (entry.Rule().kind == Scanner::RuleKind::ThunkToFunction)
                kinds.push_back(SyntheticImage::Damage::ThunkTarget);
            for (const auto damage : kinds)
            {
                SCOPED_TRACE(testing::Message() << entry.Name() << " damage " << static_cast<int>(damage));
                SyntheticImage::Options options;
                options.damaged = i;
                options.damage = damage;
                SyntheticImage image(options);
                const auto probes = EntryPoints::TryResolveAll(image.Span());
                // Asserted on its own because ExpectAllAsPlanted only tells Found from anything
                // else; this also requires the exact failure status. The helper then confirms that
                // the other entries still resolve.
                EXPECT_EQ(probes[i].resolution.status, Scanner::Status::NotFound);
                ExpectAllAsPlanted(image, probes);
            }
        }
    }

    TEST_F(EntryPointResolution, DecoysLoseToTheSearchOrder)
    {
        // Distances in bytes from the entry's hint: real is where the genuine signature is
        // planted, decoy where a second matching copy goes.
        struct Case
        {
            const GameEntryPoint* entry;
            std::int64_t real, decoy;
        };
        // The search tries the hint, then +1, -1, +2, -2 and so on. With real at -5 and decoy at
        // +6 it reaches -5 first; with +5 and -5 the upward one wins the tie. LoadPatchSite2 is
        // ten bytes long, so +5 and -5 are the closest equal distances without overlap.
        const Case cases[] = {
            // Copies may not overlap, so the distances grow with the pattern.
            {&EntryPoints::LoadPatchSite2, +5, -5},   // Direct: upward first at equal distance
            {&EntryPoints::LoadPatchSite2, -5, +6},   // nearer downward first
            {&EntryPoints::PlayerVar, +40, -40},      // Relative: the decoy leads to another variable
            {&EntryPoints::PlayerVar, -40, +41},
            {&EntryPoints::GameBoolFn, +6, -6},       // ThunkToFunction: the decoy jumps to a copy
            {&EntryPoints::GameBoolFn, -6, +7},
            {&EntryPoints::AcquireLockFn, 0, +0x40},  // the hint itself first
            {&EntryPoints::MakeNameFn, +0xFFFFF, -0xFFFFF}, // at the window edges
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << c.entry->Name() << " real " << c.real << " decoy " << c.decoy);
            SyntheticImage::Options options;
            options.decoys.push_back({Index(*c.entry), c.real, c.decoy});
            SyntheticImage image(options);
            const auto probe = EntryPoints::TryResolve(*c.entry, image.Span());
            ASSERT_EQ(probe.resolution.status, Scanner::Status::Found);
            // Computed from the case's own numbers rather than the image's records, so a planting
            // error cannot cancel out a search error. The first case expects offset 0xC41AA9 + 5 =
            // 0xC41AAE.
            EXPECT_EQ(probe.resolution.match, image.Base() + c.entry->Hint() + c.real);
            EXPECT_EQ(probe.resolution.address, image.Expected(*c.entry).address);
        }
    }

    // At namespace scope because the trace sink is a plain function without a context argument,
    // and atomic because several threads may resolve entries, and so trace, at once.
    std::atomic<int> s_Matches{0};
    void CountMatches(const char* line)
    {
        // Fifteen is the length of the prefix up to and including the bracket; other trace lines
        // are ignored. Changing the wording of the scanner's match line means changing both the
        // text and the number.
        if (std::strncmp(line, "Signature for [", 15) == 0)
            s_Matches.fetch_add(1);
    }

    TEST_F(EntryPointResolution, ConcurrentFirstUsesResolveOnce)
    {
        SyntheticImage image;
        // Runs before the sink is installed so that the 42 eager matches are not counted.
        ResolveEagerEntryPoints(image.Span());
        s_Matches = 0;
        Scanner::SetTraceSink(CountMatches);

        constexpr int kThreads = 8;
        // Releases the eight threads together, which makes their first uses of the same lazy entry
        // likely to overlap.
        std::barrier start(kThreads);
        // Sized before any thread starts, so the outer vector does not reallocate and each thread
        // appends only to its own element without a lock.
        std::vector<std::vector<std::uintptr_t>> seen(kThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
        {
            // t is captured by value because the loop changes it while threads are starting. The
            // rest is captured by reference and stays alive, since the threads are joined before
            // the test body ends.
            threads.emplace_back([&, t] {
                start.arrive_and_wait();
                for (GameEntryPoint* entry : EntryPoints::Lazy())
                    seen[t].push_back(entry->address());
            });
        }
        for (std::thread& thread : threads)
            thread.join();

        // Read after the joins. Eight threads ask for nine addresses each, 72 calls in all, yet
        // only nine searches may report a match.
        EXPECT_EQ(s_Matches.load(), static_cast<int>(EntryPoints::kLazyCount));
        for (const auto& addresses : seen)
        {
            ASSERT_EQ(addresses.size(), EntryPoints::kLazyCount);
            for (std::size_t i = 0; i < addresses.size(); ++i)
                EXPECT_EQ(addresses[i], image.Expected(*EntryPoints::Lazy()[i]).address);
        }
    }

    TEST_F(EntryPointResolution, PlantedCodeWritesAsAByteFile)
    {
        SyntheticImage image;
        // The process id keeps test processes that share the temporary directory from writing to
        // the same file.
        const std::string path = ::testing::TempDir() + "lorvane_synthetic_code_" + std::to_string(::getpid()) + ".bin";
        ASSERT_TRUE(image.WriteCodeFile(path));
        std::ifstream file(path, std::ios::binary);
        // The extra parentheses around the first argument keep this from being parsed as a
        // function declaration. The stream buffer iterators copy raw bytes and do not skip
        // whitespace values.
        const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        // Deleted before the checks, so a failing ASSERT does not leave the file behind.
        std::remove(path.c_str());
        // CodeEnd() is an offset from the start of the image, so the code start is subtracted. The
        // sizes must agree before memcmp, which reads that many bytes from both sides.
        ASSERT_EQ(bytes.size(), image.CodeEnd() - SyntheticImage::kCodeStart);
        EXPECT_EQ(std::memcmp(bytes.data(), image.Bytes() + SyntheticImage::kCodeStart, bytes.size()), 0);
        EXPECT_GT(image.CodeEnd(), 0xF05300u);                        // the highest hint is in it
        EXPECT_LE(image.CodeEnd(), SyntheticImage::kNearVariables);   // the variables are not
        EXPECT_FALSE(image.WriteCodeFile(path, image.CodeEnd() + 1));
    }

    TEST_F(EntryPointResolution, ImpossibleImagesAreRefused)
    {
        SyntheticImage::Options overlapping;  // a decoy on top of its own signature
        // The real signature is at the hint and the decoy three bytes above it, but the pattern is
        // 14 bytes long, so the two copies would overwrite each other.
        overlapping.decoys.push_back({Index(EntryPoints::LoadPatchSite1), 0, 3});
        // The braces matter: with parentheses the statement would declare a new variable named
        // overlapping instead of constructing an image from the options.
        EXPECT_THROW(SyntheticImage{overlapping}, std::logic_error);
        SyntheticImage::Options notThunk;
        // PlayerVar has a Relative rule, so there is no jump target that could be damaged.
        notThunk.damaged = Index(EntryPoints::PlayerVar);
        notThunk.damage = SyntheticImage::Damage::ThunkTarget;
        EXPECT_THROW(SyntheticImage{notThunk}, std::logic_error);
    }

    // ---- fatal paths ------------------------------------------------------------------

    using EntryPointResolutionDeathTest = EntryPointResolution;

    TEST_F(EntryPointResolutionDeathTest, AMissingEagerSignatureEndsTheLoad)
    {
        SyntheticImage::Options options;
        options.damaged = Index(EntryPoints::NodeUpdateTimeVar);
        SyntheticImage image(options);
        // The call runs in a child process, so its exit does not end the test run and the parent's
        // slots stay empty. HasSubstr allows other output around the message.
        EXPECT_EXIT(ResolveEagerEntryPoints(image.Span()), ::testing::ExitedWithCode(255),
                    HasSubstr(NotFoundBox("15bde4")));
    }

    TEST_F(EntryPointResolutionDeathTest, TheFirstMissingEntryInTableOrderIsReported)
    {
        SyntheticImage::Options options;
        // Options names a single damaged entry, so the second one is broken in the finished image.
        // match is an absolute address, and subtracting the base turns it into an index into
        // Bytes().
        options.damaged = Index(EntryPoints::GameBoolFn);
        SyntheticImage image(options);
        // Break LoadPatchSite2 (second in order) by hand as well.
        image.Bytes()[image.Expected(EntryPoints::LoadPatchSite2).match - image.Base()] ^= 0xFF;
        // Both entries are missing, but the message must carry LoadPatchSite2's hint and not
        // GameBoolFn's 9a2440, because the load stops at the first failure in table order.
        EXPECT_EXIT(ResolveEagerEntryPoints(image.Span()), ::testing::ExitedWithCode(255),
                    HasSubstr(NotFoundBox("c41aa9")));
    }

    TEST_F(EntryPointResolutionDeathTest, AMissingLazySignatureEndsTheGameAtFirstUse)
    {
        SyntheticImage::Options options;
        options.damaged = Index(EntryPoints::IsMenuOpenFn);
        SyntheticImage image(options);
        // Has to return normally although IsMenuOpenFn is damaged; if lazy entries were searched
        // here, the process would end before the checks below.
        ResolveEagerEntryPoints(image.Span());  // lazy entries are not searched at load
        EXPECT_TRUE(EntryPoints::PlayerVar.IsResolved());
        // An intact lazy entry still resolves, so one missing signature does no harm until that
        // very entry is used.
        EXPECT_EQ(EntryPoints::CameraVar.address(), image.Expected(EntryPoints::CameraVar).address);
        EXPECT_EXIT(EntryPoints::IsMenuOpenFn.address(), ::testing::ExitedWithCode(255),
                    HasSubstr(NotFoundBox("f05300")));
    }
}
