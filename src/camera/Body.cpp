// First-person body: which arms are shown, the first-person arm scale, the
// nodes hidden for the frame's world update, and the node-update pass.
#include "camera/Body.h"

#include "camera/CameraThirdPerson.h"
#include "camera/Controller.h"
#include "camera/Host.h"
#include "config/ConfigSystem.h"
#include "game/EntryPoints.h"
#include "game/GameLayout.h"

namespace H = Lorvane::Host;
using Lorvane::CameraThirdPerson;
using Lorvane::NodeBit;

namespace Lorvane
{
    HiddenNodeList& HiddenNodeList::Get()
    {
        static HiddenNodeList list;
        return list;
    }

    bool HiddenNodeList::Hide(void* node)
    {
        float& scale = Game::Node::LocalScale(node);
        if (!(static_cast<double>(scale) > kHiddenThreshold) || m_Count == kCapacity)
            return false;
        m_Entries[m_Count++] = Entry{node, scale};
        scale = kHiddenScale;
        return true;
    }

    void HiddenNodeList::RestoreAll()
    {
        for (std::size_t i = 0; i < m_Count; ++i)
            Game::Node::LocalScale(m_Entries[i].node) = m_Entries[i].scale;
        m_Count = 0;
    }
}

namespace
{
    constexpr std::uint64_t kArms = NodeBit(Lorvane::kLeftUpperArm) | NodeBit(Lorvane::kRightUpperArm);
    // What HideNodes looks up under the third-person root. The upper arms are
    // hidden only when the first-person arms are shown, so they are not asked
    // for while the body's arms are (the walk then has fewer names to tell).
    constexpr std::uint64_t kHideSet = kArms | Lorvane::kHeadNames | NodeBit(Lorvane::kWeaponBack) |
                                       NodeBit(Lorvane::kWeaponBow) | NodeBit(Lorvane::kQuiver);
    constexpr std::uint64_t HideLookupsFor(bool bodyArms) { return bodyArms ? kHideSet & ~kArms : kHideSet; }

}

bool LorvaneSE::UseThirdPersonArms() const
{
    if (!H::IsFirstPerson())
        return true;
    // Riding and a sheathed weapon both answer true: the plain read comes
    // first, so the mount is read under the player's lock only when it matters.
    void* player = H::Player();
    if (!H::WeaponOut(player))
        return true;
    if (H::IsRiding(player))
        return true;
    if (!m_pConfig)
        return true;
    const std::uint32_t attack = H::AttackState(player);
    if (attack >= 8 && attack <= 13)
        return m_pConfig->bEnableThirdPersonArmsBowAim;
    auto classify = EntryPoints::ClassifyObjectFn.function<Game::ClassifyObjectFnType>();
    if (classify)
    {
        const std::int32_t weaponClass = classify(nullptr, nullptr, player, nullptr);
        if (weaponClass == Game::WeaponClass::Bow || weaponClass == Game::WeaponClass::Crossbow)
            return m_pConfig->bEnableThirdPersonArmsBow;
    }
    return m_pConfig->bEnableThirdPersonArms;
}

void LorvaneSE::ScaleFirstPersonArms()
{
    void* root = H::FirstPersonRoot(H::Player());
    if (!root)
        return;
    const Lorvane::NodeSet arms = Lorvane::FindNodes(root, kArms);
    void* left = arms[Lorvane::kLeftUpperArm];
    void* right = arms[Lorvane::kRightUpperArm];
    if (!left || !right)
        return;
    const float scale = UseThirdPersonArms() ? Lorvane::HiddenNodeList::kHiddenScale : 1.0f;
    Game::Node::LocalScale(left) = scale;
    Game::Node::LocalScale(right) = scale;
}

void LorvaneSE::HideNodes(bool restoreOnly)
{
    if (restoreOnly || !m_pConfig || !FirstPersonFrame())
    {
        HideNodes(true, nullptr, nullptr, false);
        return;
    }
    // The lookups of a walk of its own (nothing depends on the scales the
    // restore puts back).
    void* root = H::ThirdPersonRoot(H::Player());
    const bool bodyArms = UseThirdPersonArms();
    const Lorvane::NodeSet found = Lorvane::FindNodes(root, HideLookupsFor(bodyArms));
    HideNodes(false, root, &found, bodyArms);
}

void LorvaneSE::HideNodes(bool restoreOnly, void* root, const Lorvane::NodeSet* found, bool bodyArms)
{
    auto& list = Lorvane::HiddenNodeList::Get();
    list.RestoreAll();
    if (restoreOnly || !found || !m_pConfig || !FirstPersonFrame())
        return;
    const ConfigSystem& c = *m_pConfig;
    const bool werewolf = ActiveIs(Game::CameraId::ThirdPerson, CameraThirdPerson::Werewolf);
    const bool vampireLord = ActiveIs(Game::CameraId::ThirdPerson, CameraThirdPerson::VampireLord);
    const bool scripted = ActiveIs(Game::CameraId::ThirdPerson, CameraThirdPerson::Scripted);

    void* left = (*found)[Lorvane::kLeftUpperArm];
    void* right = (*found)[Lorvane::kRightUpperArm];
    if (left && right && !bodyArms)
    {
        list.Hide(left);
        list.Hide(right);
    }

    void* head = found->head;
    if (head && (H::ControlBit0() || H::ControlBit1()))
    {
        void* player = H::Player();
        int riding = -1;  // asked once, when a rule needs it
        auto isRiding = [&] {
            if (riding < 0)
                riding = H::IsRiding(player) ? 1 : 0;
            return riding == 1;
        };

        bool specialRules = true;
        if (!c.bEnableHead && !isRiding() && !scripted && !werewolf && !vampireLord)
        {
            list.Hide(head);
            specialRules = false;
        }
        if (specialRules)
        {
            const bool hide = (!c.bEnableHeadHorse && isRiding() && m_CurrentCameraID == Game::CameraId::Horse) ||
                              (!c.bEnableHeadDragon && isRiding() && m_CurrentCameraID == Game::CameraId::Dragon) ||
                              (!c.bEnableHeadScripted && scripted) || (!c.bEnableHeadVampireLord && vampireLord) ||
                              (!c.bEnableHeadWerewolf && werewolf);
            if (hide)
            {
                if (werewolf)
                {
                    // A walk of its own: game functions ran since the lookups above.
                    if (void* neck = Lorvane::FindNodes(root, NodeBit(Lorvane::kNeck))[Lorvane::kNeck])
                        list.Hide(neck);
                }
                else
                    list.Hide(head);
            }
        }
    }

    if (void* node = (*found)[Lorvane::kWeaponBack]; node && c.bHide2HWeapon)
        list.Hide(node);
    if (void* node = (*found)[Lorvane::kWeaponBow]; node && c.bHideBow)
        list.Hide(node);
    if (void* node = (*found)[Lorvane::kQuiver]; node && c.bHideQuiver)
        list.Hide(node);
}

void LorvaneSE::UpdateBodyNodes()
{
    void* player = H::Player();
    if (!m_pConfig || !player)
        return;
    void* third = H::ThirdPersonRoot(player);
    void* first = H::FirstPersonRoot(player);

    if (FirstPersonFrame())
    {
        const ConfigSystem& c = *m_pConfig;
        if (third && first && c.bAdjustPlayerScale &&
            Game::Node::LocalScale(third) != Game::Node::LocalScale(first))
            Game::Node::LocalScale(first) = Game::Node::LocalScale(third);

        // One walk serves OffsetBody's head and every lookup of HideNodes: no
        // game function runs between them.
        const bool bodyArms = UseThirdPersonArms();
        const Lorvane::NodeSet found = Lorvane::FindNodes(third, HideLookupsFor(bodyArms));
        // Without a head OffsetBody leaves out only its case that needs one;
        // the lift needs no node.
        OffsetBody(third, found.head);
        if (third)
            Game::Node::LocalTranslation(third)[2] += c.fBodyHeightOffset;
        HideNodes(false, third, &found, bodyArms);
        // The world transforms are rebuilt with the hidden nodes shrunk; the
        // scales go back at once and the world transforms keep the hiding.
        H::UpdateNode(third);
        HideNodes(true, nullptr, nullptr, false);

        if (first && (GetHeadBob().on || m_FirstPersonActive))
        {
            // The alignment is anchored at the head, the lift is not. The
            // world update above is a game function: a walk of its own.
            if (void* head = Lorvane::FindHeadNode(third))
                AlignFirstPersonSkeleton(third, first, head);
            Game::Node::LocalTranslation(first)[2] += c.fBodyHeightOffset;
        }
    }
    H::UpdateNode(first);
}
