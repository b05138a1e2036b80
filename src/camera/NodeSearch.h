// Finding the player's scene nodes by name.
//
// FindNode is the game's own search: a pre-order walk (children in index
// order) that descends only into nodes whose type query answers one of the
// three parent types, comparing names byte for byte.
//
// The camera asks for up to a dozen names per frame, and the head alone is a
// list of 29 names tried in turn (29 full walks when none matches). FindNodes
// answers any set of the names the camera uses in one walk: every node's name
// is classified once against all of them (MatchNodeName), and for each name
// the first node in pre-order is kept, which is exactly what FindNode returns
// for it. FindHeadNode is the head list's answer from one walk: the first
// node of the earliest head name that occurs anywhere, as the name-by-name
// search returns it.
//
// One walk may serve several lookups only where no game function runs
// between them (a game function may change the tree); callers keep to that.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace Lorvane
{
    // Every node name the camera looks up, by id. The first 29 are the head
    // table in the order FindHeadNode tries them.
    using NodeNameId = std::uint8_t;
    inline constexpr NodeNameId kHeadFirst = 0;
    inline constexpr NodeNameId kHeadLast = 28;
    inline constexpr NodeNameId kLeftUpperArm = 29;   // "NPC L UpperArm [LUar]"
    inline constexpr NodeNameId kRightUpperArm = 30;  // "NPC R UpperArm [RUar]"
    inline constexpr NodeNameId kWeaponBack = 31;     // "WeaponBack"
    inline constexpr NodeNameId kWeaponBow = 32;      // "WeaponBow"
    inline constexpr NodeNameId kQuiver = 33;         // "QUIVER"
    inline constexpr NodeNameId kNeck = 34;           // "NPC Neck [Neck]"
    inline constexpr NodeNameId kCamera3rd = 35;      // "Camera3rd [Cam3]"
    inline constexpr NodeNameId kWeapon = 36;         // "WEAPON" (first-person skeleton)
    inline constexpr std::size_t kNodeNameCount = 37;
    inline constexpr NodeNameId kNoNodeName = 0xFF;

    constexpr int kHeadNameCount = kHeadLast - kHeadFirst + 1;

    // The texts, indexed by NodeNameId.
    inline constexpr std::array<const char*, kNodeNameCount> kNodeNames = {
        "NPC Head [Head]",            // 0
        "NPC Head",                   // 1
        "Bip01 Head",                 // 2
        "Boar_Reikling_Head",         // 3
        "Boar_Head",                  // 4
        "Canine_Head",                // 5
        "ChaurusFlyerHead",           // 6
        "DragPriestNPC Head [Head]",  // 7
        "DwarvenSpiderHead_XYZ",      // 8
        "ElkScull",                   // 9
        "FireAtronach_Head [Head]",   // 10
        "Goat_Head",                  // 11
        "HEAD",                       // 12
        "Head [Head]",                // 13
        "Horker_Head01",              // 14
        "HorseScull",                 // 15
        "IW Head",                    // 16
        "MainBody",                   // 17
        "Mammoth Head",               // 18
        "Mcrab_Body",                 // 19
        "NetchPelvis [Pelv]",         // 20
        "NPC M HeadNoodle01",         // 21
        "RabbitHead",                 // 22
        "Sabrecat_Head [Head]",       // 23
        "Scull",                      // 24
        "SlaughterfishHead",          // 25
        "Torso Main",                 // 26
        "Wisp Head",                  // 27
        "NPC UpperLid",               // 28
        "NPC L UpperArm [LUar]",
        "NPC R UpperArm [RUar]",
        "WeaponBack",
        "WeaponBow",
        "QUIVER",
        "NPC Neck [Neck]",
        "Camera3rd [Cam3]",
        "WEAPON",
    };

    constexpr std::uint64_t NodeBit(NodeNameId id) { return std::uint64_t{1} << id; }
    constexpr std::uint64_t kHeadNames = (std::uint64_t{1} << kHeadNameCount) - 1;

    namespace Detail
    {
        // Whether text[from..] equals name[from..] including the terminator,
        // given that text[0..from) already matched name's first bytes. A byte
        // of `text` is read only after all bytes before it matched non-zero
        // bytes of `name`, so nothing past the text's terminator is read.
        template <std::size_t N>
        [[gnu::always_inline]] constexpr bool TailIs(const char* text, const char (&name)[N], std::size_t from)
        {
#pragma GCC unroll 32
            for (std::size_t i = from; i < N; ++i)
                if (text[i] != name[i])
                    return false;
            return true;
        }
    }

    namespace Detail
    {
        constexpr bool Has(std::uint64_t mask, NodeNameId id) { return ((mask >> id) & 1) != 0; }

        // What a byte after "NPC " can go on to among the names in mask: 0
        // nothing, kNpcSide an upper arm ("NPC L ..." / "NPC R ..."), kNpcOther
        // one of the other "NPC " names.
        constexpr std::uint8_t kNpcSide = 1;
        constexpr std::uint8_t kNpcOther = 2;
        constexpr std::array<std::uint8_t, 256> NpcFifthBytes(std::uint64_t mask)
        {
            std::array<std::uint8_t, 256> table{};
            for (std::size_t id = 0; id < kNodeNames.size(); ++id)
            {
                const char* name = kNodeNames[id];
                if (Has(mask, static_cast<NodeNameId>(id)) && name[0] == 'N' && name[1] == 'P' && name[2] == 'C' &&
                    name[3] == ' ')
                    table[static_cast<unsigned char>(name[4])] =
                        id == kLeftUpperArm || id == kRightUpperArm ? kNpcSide : kNpcOther;
            }
            return table;
        }
        template <std::uint64_t kMask>
        inline constexpr std::array<std::uint8_t, 256> kNpcFifthByte = NpcFifthBytes(kMask);

        // MatchNodeName for the names in kMask only (any other text gives
        // kNoNodeName): the comparisons of the other names drop out at
        // compile time, so a walk for a few names reads fewer bytes.
        template <std::uint64_t kMask>
        [[gnu::always_inline]] constexpr std::uint8_t MatchNames(const char* t)
        {
            constexpr std::uint8_t none = kNoNodeName;
            // Whether the text is `name`, for an id of kMask.
            auto is = [t](NodeNameId id, const auto& name, std::size_t from) {
                return Has(kMask, id) && TailIs(t, name, from);
            };
            if (!t)
                return none;
            // Skeleton names are mostly "NPC L ..." and "NPC R ...": those
            // paths come first, as plain compares.
            if (t[0] == 'N')
            {
                if (t[1] != 'P')
                    return is(20, "NetchPelvis [Pelv]", 1) ? 20 : none;
                if (t[2] != 'C' || t[3] != ' ')
                    return none;
                const char c = t[4];
                // One table look-up decides: "NPC L Thigh" and the like end
                // here unless the upper arms are asked for.
                const std::uint8_t next = kNpcFifthByte<kMask>[static_cast<unsigned char>(c)];
                if (next == kNpcSide)
                {
                    // Half the skeleton is "NPC L ..." and "NPC R ...": only
                    // "... UpperArm ..." goes on.
                    if (t[5] != ' ' || t[6] != 'U')
                        return none;
                    if (c == 'L')
                        return is(kLeftUpperArm, "NPC L UpperArm [LUar]", 7) ? kLeftUpperArm : none;
                    return is(kRightUpperArm, "NPC R UpperArm [RUar]", 7) ? kRightUpperArm : none;
                }
                if (next == 0)
                    return none;
                if ((Has(kMask, 0) || Has(kMask, 1)) && c == 'H')
                {
                    if (t[5] != 'e' || t[6] != 'a' || t[7] != 'd')
                        return none;
                    if (t[8] == '\0')
                        return Has(kMask, 1) ? 1 : none;  // "NPC Head"
                    return is(0, "NPC Head [Head]", 8) ? 0 : none;
                }
                if (Has(kMask, kNeck) && c == 'N')
                    return is(kNeck, "NPC Neck [Neck]", 5) ? kNeck : none;
                if (Has(kMask, 21) && c == 'M')
                    return is(21, "NPC M HeadNoodle01", 5) ? 21 : none;
                if (Has(kMask, 28) && c == 'U')
                    return is(28, "NPC UpperLid", 5) ? 28 : none;
                return none;
            }
            switch (t[0])
            {
            case 'B':
                if (t[1] == 'i')
                    return is(2, "Bip01 Head", 2) ? 2 : none;
                if (!(Has(kMask, 3) || Has(kMask, 4)) || t[1] != 'o' || t[2] != 'a' || t[3] != 'r' || t[4] != '_')
                    return none;
                if (is(4, "Boar_Head", 5))
                    return 4;
                return is(3, "Boar_Reikling_Head", 5) ? 3 : none;
            case 'C':
                if (is(5, "Canine_Head", 1))
                    return 5;
                if (is(6, "ChaurusFlyerHead", 1))
                    return 6;
                return is(kCamera3rd, "Camera3rd [Cam3]", 1) ? kCamera3rd : none;
            case 'D':
                if (is(7, "DragPriestNPC Head [Head]", 1))
                    return 7;
                return is(8, "DwarvenSpiderHead_XYZ", 1) ? 8 : none;
            case 'E': return is(9, "ElkScull", 1) ? 9 : none;
            case 'F': return is(10, "FireAtronach_Head [Head]", 1) ? 10 : none;
            case 'G': return is(11, "Goat_Head", 1) ? 11 : none;
            case 'H':
                if (is(12, "HEAD", 1))
                    return 12;
                if (is(13, "Head [Head]", 1))
                    return 13;
                if (is(14, "Horker_Head01", 1))
                    return 14;
                return is(15, "HorseScull", 1) ? 15 : none;
            case 'I': return is(16, "IW Head", 1) ? 16 : none;
            case 'M':
                if (is(17, "MainBody", 1))
                    return 17;
                if (is(18, "Mammoth Head", 1))
                    return 18;
                return is(19, "Mcrab_Body", 1) ? 19 : none;
            case 'Q': return is(kQuiver, "QUIVER", 1) ? kQuiver : none;
            case 'R': return is(22, "RabbitHead", 1) ? 22 : none;
            case 'S':
                if (is(23, "Sabrecat_Head [Head]", 1))
                    return 23;
                if (is(24, "Scull", 1))
                    return 24;
                return is(25, "SlaughterfishHead", 1) ? 25 : none;
            case 'T': return is(26, "Torso Main", 1) ? 26 : none;
            case 'W':
                if ((Has(kMask, kWeaponBack) || Has(kMask, kWeaponBow)) && t[1] == 'e')
                {
                    if (is(kWeaponBack, "WeaponBack", 2))
                        return kWeaponBack;
                    return is(kWeaponBow, "WeaponBow", 2) ? kWeaponBow : none;
                }
                if (is(27, "Wisp Head", 1))
                    return 27;
                return is(kWeapon, "WEAPON", 1) ? kWeapon : none;
            default: return none;
            }
        }
    }

    inline constexpr std::uint64_t kAllNodeNames = (std::uint64_t{1} << kNodeNameCount) - 1;

    // The id of the name `text` equals byte for byte, kNoNodeName for any
    // other text and for null. A decision tree on the first bytes, then one
    // comparison of the rest: most skeleton names ("NPC L Finger02 [LF02]")
    // are rejected after a handful of byte compares. Every id's text is
    // checked against kNodeNames at compile time (NodeSearch.cpp).
    constexpr std::uint8_t MatchNodeName(const char* text) { return Detail::MatchNames<kAllNodeNames>(text); }

    // The game's search for one name (see above). Null for a null root.
    void* FindNode(void* root, const char* name);

    // The head: the first of the 29 head names found anywhere under the root
    // (root included) wins. Null when none is found or the root is null.
    void* FindHeadNode(void* root);

    // The answers of one walk. Only the names found have their entry
    // written (the walk stores nothing else), so a lookup goes through the
    // found set.
    struct NodeSet
    {
        std::uint64_t found = 0;                     // NodeBit of every name found
        void* head = nullptr;                        // FindHeadNode's answer, when asked
        std::array<void*, kNodeNameCount> nodes;     // first node in pre-order, for the names in found

        // The first node named `id` in pre-order; null when it was not found
        // or not asked.
        void* operator[](NodeNameId id) const { return ((found >> id) & 1) != 0 ? nodes[id] : nullptr; }
    };

    // One walk under `root` for the names in `wanted` (NodeBit of each; any
    // head bit asks for the head). The walk ends early once every asked name
    // is settled. Names not asked are left null.
    NodeSet FindNodes(void* root, std::uint64_t wanted);
}
