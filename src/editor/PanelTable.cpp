/*
 * Holds the layout of the settings panels as constant tables. Small builder functions fill Cells,
 * R joins one or two into a Row, and Make wraps a row array with its titles and widths into a
 * Panel of kPanels. Panels hands that array to the menu, which draws the panels and the View
 * entries in its order; FindCell and EditorRange search the same array by setting key. The tables
 * have static storage and are read only, so pointers into them stay valid while the program runs
 * and need no lock.
 */
#include "editor/PanelTable.h"

#include <cstdio>
#include <cstring>

namespace Menu
{
    namespace
    {
        // The action stays None except for bEnableBody and bEnableThirdPersonArms in kGeneral,
        // whose actions bear the names of two ControllerRequests calls.
        constexpr Cell Toggle(const char* label, const char* key, ClickAction action = ClickAction::None)
        {
            Cell c;
            c.label = label;
            c.key = key;
            c.widget = Widget::Toggle;
            c.action = action;
            return c;
        }
        // Takes a finished cell by value and returns the changed copy, so it can wrap another
        // builder. The mark is fixed in the table, unlike enabledBy, which names a setting.
        constexpr Cell Greyed(Cell c)
        {
            c.alwaysDisabled = true;
            return c;
        }
        // enabledBy is the key of the toggle that governs the slider, or null when there is none.
        // EditorRange reports min and max, so changing a bound here changes it for its callers
        // too.
        constexpr Cell Slider(const char* label, const char* key, float min, float max, const char* format,
                              const char* enabledBy = nullptr)
        {
            Cell c;
            c.label = label;
            c.key = key;
            c.widget = Widget::Slider;
            c.min = min;
            c.max = max;
            c.format = format;
            c.enabledBy = enabledBy;
            return c;
        }
        // The setting's key doubles as the label, so these cells carry the raw name. No bounds are
        // set, and EditorRange refuses such a cell.
        constexpr Cell Input(const char* key, Widget widget, const char* format = nullptr)
        {
            Cell c;
            c.label = key;
            c.key = key;
            c.widget = widget;
            c.format = format;
            return c;
        }
        // Stands in for the right half of a row with one cell. It sets no key, and FindCell passes
        // over cells without one.
        constexpr Cell None() { return Cell{}; }

        constexpr Row R(Cell left, Cell right = None()) { return Row{left, right}; }

        constexpr const char* kOneDecimal = "%.1f";
        // Serves the ranges that start at 0.01, which one decimal would print as 0.0.
        constexpr const char* kTwoDecimals = "%.2f";

        // MenuKey is the one HexText cell. Make gets tableDisabled for these rows, and for no
        // other panel's.
        const Row kModuleData[] = {
            R(Input("ApplicationName", Widget::TextInput)),
            R(Input("ApplicationMinVersion", Widget::TextInput)),
            R(Input("ApplicationMaxVersion", Widget::TextInput)),
            R(Input("WindowName", Widget::TextInput)),
            R(Input("HookInput", Widget::IntInput)),
            R(Input("MenuMode", Widget::IntInput)),
            R(Input("MenuTimeout", Widget::IntInput)),
            R(Input("MenuKey", Widget::HexText)),
            R(Input("MenuFont", Widget::TextInput)),
            R(Input("MenuFontSize", Widget::FloatInput, kOneDecimal)),
        };

        const Row kGeneral[] = {
            R(Toggle("First Person Body", "bEnableBody", ClickAction::FirstPersonBody)),
            R(Greyed(Toggle("First Person Body Console", "bEnableBodyConsole"))),
            R(Greyed(Toggle("First Person Shadows", "bEnableShadows"))),
            R(Toggle("Adjust Player Scale", "bAdjustPlayerScale")),
            R(Slider("Body Height Offset", "fBodyHeightOffset", -500.0f, 500.0f, kOneDecimal)),
            R(Toggle("Head First Person", "bEnableHead")),
            R(Toggle("Head First Person Horse", "bEnableHeadHorse")),
            R(Toggle("Head First Person Dragon", "bEnableHeadDragon")),
            R(Toggle("Head First Person Vampire Lord", "bEnableHeadVampireLord")),
            R(Toggle("Head First Person Werewolf", "bEnableHeadWerewolf")),
            R(Toggle("Head First Person Scripted", "bEnableHeadScripted")),
            R(Toggle("Third Person Arms", "bEnableThirdPersonArms", ClickAction::ThirdPersonArms)),
            R(Toggle("Third Person Arms Bow", "bEnableThirdPersonArmsBow")),
            R(Toggle("Third Person Arms Bow Aim", "bEnableThirdPersonArmsBowAim")),
        };

        const Row kHide[] = {
            R(Toggle("Two-Handed Weapon", "bHide2HWeapon")),
            R(Toggle("Bow", "bHideBow")),
            R(Toggle("Quiver", "bHideQuiver")),
            R(Toggle("Body Sitting", "bHideBodySitting")),
            R(Toggle("Body Sleeping", "bHideBodySleeping")),
            R(Toggle("Body Jumping", "bHideBodyJumping")),
            R(Toggle("Body Swimming", "bHideBodySwimming")),
            R(Toggle("Body Sneak Roll", "bHideBodySneakRoll")),
            R(Toggle("Body Attack", "bHideBodyAttack")),
            R(Toggle("Body Power Attack", "bHideBodyPowerAttack")),
            R(Toggle("Body Attack Bow", "bHideBodyAttackBow")),
            R(Toggle("Body Killmove", "bHideBodyKillmove")),
        };

        // Of the two buffer sliders, only the first-person one names bSmoothAnimationTransitions
        // as its governing toggle; the third-person one stands on its own.
        const Row kFixes[] = {
            R(Slider("Switch POV Detect Distance", "fSwitchPOVDetectDistance", 0.01f, 0.2f, kTwoDecimals)),
            R(Toggle("Smooth Animation Transitions", "bSmoothAnimationTransitions")),
            R(Slider("Controller Buffer First Person", "fControllerBuffer1st", 0.01f, 0.5f, kTwoDecimals,
                     "bSmoothAnimationTransitions")),
            R(Slider("Controller Buffer Third Person", "fControllerBuffer3rd", 0.01f, 0.5f, kTwoDecimals)),
        };

        // Keeps the range of 0 to 180 in one place: a change here moves each row of
        // kRestrictAngles and what EditorRange returns for its keys.
        constexpr Cell Angle(const char* label, const char* key)
        {
            return Slider(label, key, 0.0f, 180.0f, kOneDecimal);
        }
        const Row kRestrictAngles[] = {
            R(Angle("Sitting Restrict Angle", "fSittingRestrictAngle")),
            R(Angle("Sitting Max Looking Up", "fSittingMaxLookingUp")),
            R(Angle("Sitting Max Looking Down", "fSittingMaxLookingDown")),
            R(Angle("Mounted Restrict Angle", "fMountedRestrictAngle")),
            R(Angle("Mounted Max Looking Up", "fMountedMaxLookingUp")),
            R(Angle("Mounted Max Looking Down", "fMountedMaxLookingDown")),
            R(Angle("Flying Restrict Angle", "fFlyingRestrictAngle")),
            R(Angle("Flying Max Looking Up", "fFlyingMaxLookingUp")),
            R(Angle("Flying Max Looking Down", "fFlyingMaxLookingDown")),
            R(Angle("VampireLord Restrict Angle", "fVampireLordRestrictAngle")),
            R(Angle("Werewolf Restrict Angle", "fWerewolfRestrictAngle")),
            R(Angle("Lich Restrict Angle", "fNecroLichRestrictAngle")),
            R(Angle("Scripted Restrict Angle", "fScriptedRestrictAngle")),
            R(Angle("Scripted Restrict Pitch", "fScriptedRestrictPitch")),
        };

        // Sharing a row is layout only; the two toggles do not depend on each other. The first six
        // rows hold two cells and the other seven only a left one.
        const Row kEvents[] = {
            R(Toggle("First Person", "bEventFirstPerson"), Toggle("Transform", "bEventTransform")),
            R(Toggle("Furniture", "bEventFurniture"), Toggle("Vampire Lord", "bEventVampireLord")),
            R(Toggle("Crafting", "bEventCrafting"), Toggle("Werewolf", "bEventWerewolf")),
            R(Toggle("Killmove", "bEventKillmove"), Toggle("Lich", "bEventNecroLich")),
            R(Toggle("Ragdoll", "bEventRagdoll"), Toggle("Scripted", "bEventScripted")),
            R(Toggle("Death", "bEventDeath"), Toggle("Third Person", "bEventThirdPerson")),
            R(Toggle("Cannibal", "bEventCannibal")),
            R(Toggle("Horse", "bEventHorse")),
            R(Toggle("Horse Combat", "bEventHorseCombat")),
            R(Toggle("Horse Transition", "bEventHorseTransition")),
            R(Toggle("Dragon", "bEventDragon")),
            R(Toggle("Dragon Combat", "bEventDragonCombat")),
            R(Toggle("Dragon Transition", "bEventDragonTransition")),
        };

        // One constant is both the toggle's own key and the enabledBy of the sliders, so the two
        // cannot drift apart; a misspelt literal would still compile.
        constexpr const char* kFovOverride = "bEnableFOVOverride";
        constexpr Cell Fov(const char* label, const char* key)
        {
            return Slider(label, key, 1.0f, 165.0f, kOneDecimal, kFovOverride);
        }
        // The hands slider has the same range of 1 to 165 but is built with Slider, since Fov
        // would tie it to the override toggle.
        const Row kFov[] = {
            R(Slider("First Person Hands", "fFOVFirstPersonHands", 1.0f, 165.0f, kOneDecimal)),
            R(Toggle("Enable FOV Override", kFovOverride)),
            R(Fov("First Person", "fFOVFirstPerson"), Fov("Vampire Lord", "fFOVVampireLord")),
            R(Fov("Combat", "fFOVCombat"), Fov("Werewolf", "fFOVWerewolf")),
            R(Fov("Furniture", "fFOVFurniture"), Fov("Lich", "fFOVNecroLich")),
            R(Fov("Crafting", "fFOVCrafting"), Fov("Scripted", "fFOVScripted")),
            R(Fov("Killmove", "fFOVKillmove"), Fov("Third Person", "fFOVThirdPerson")),
            R(Fov("Ragdoll", "fFOVRagdoll")),
            R(Fov("Death", "fFOVDeath")),
            R(Fov("Cannibal", "fFOVCannibal")),
            R(Fov("Horse", "fFOVHorse")),
            R(Fov("Horse Combat", "fFOVHorseCombat")),
            R(Fov("Horse Transition", "fFOVHorseTransition")),
            R(Fov("Dragon", "fFOVDragon")),
            R(Fov("Dragon Combat", "fFOVDragonCombat")),
            R(Fov("Dragon Transition", "fFOVDragonTransition")),
        };

        constexpr const char* kNearOverride = "bEnableNearDistanceOverride";
        constexpr Cell Near(const char* label, const char* key)
        {
            return Slider(label, key, 1.0f, 50.0f, kOneDecimal, kNearOverride);
        }
        // The pitch threshold obeys the same toggle as the other sliders but runs from -90 to 0,
        // so it is built with Slider; Near would give it 1 to 50.
        const Row kNearDistance[] = {
            R(Toggle("Enable Near Distance Override", kNearOverride)),
            R(Slider("Pitch Threshold", "fNearDistancePitchThreshold", -90.0f, 0.0f, kOneDecimal, kNearOverride),
              Near("Vampire Lord", "fNearDistanceVampireLord")),
            R(Near("First Person", "fNearDistanceFirstPerson"), Near("Werewolf", "fNearDistanceWerewolf")),
            R(Near("Sitting", "fNearDistanceSitting"), Near("Lich", "fNearDistanceNecroLich")),
            R(Near("Furniture", "fNearDistanceFurniture"), Near("Scripted", "fNearDistanceScripted")),
            R(Near("Crafting", "fNearDistanceCrafting"), Near("Third Person", "fNearDistanceThirdPerson")),
            R(Near("Killmove", "fNearDistanceKillmove")),
            R(Near("Ragdoll", "fNearDistanceRagdoll")),
            R(Near("Death", "fNearDistanceDeath")),
            R(Near("Cannibal", "fNearDistanceCannibal")),
            R(Near("Horse", "fNearDistanceHorse")),
            R(Near("Horse Combat", "fNearDistanceHorseCombat")),
            R(Near("Horse Transition", "fNearDistanceHorseTransition")),
            R(Near("Dragon", "fNearDistanceDragon")),
            R(Near("Dragon Combat", "fNearDistanceDragonCombat")),
            R(Near("Dragon Transition", "fNearDistanceDragonTransition")),
        };

        // The flag plays two parts, key of the left toggle and enabledBy of the right slider, so
        // each row governs itself. Walk gives a toggle for bEnableHeadBobPositionWalk and a 0 to 1
        // slider for fHeadBobRotationWalk that depends on it.
        constexpr Row Bob(const char* label, const char* flag, const char* rotationLabel, const char* rotation)
        {
            return R(Toggle(label, flag), Slider(rotationLabel, rotation, 0.0f, 1.0f, kOneDecimal, flag));
        }
        const Row kHeadbob[] = {
            Bob("Idle", "bEnableHeadBobPositionIdle", "Idle Rotation", "fHeadBobRotationIdle"),
            Bob("Walk", "bEnableHeadBobPositionWalk", "Walk Rotation", "fHeadBobRotationWalk"),
            Bob("Run", "bEnableHeadBobPositionRun", "Run Rotation", "fHeadBobRotationRun"),
            Bob("Sprint", "bEnableHeadBobPositionSprint", "Sprint Rotation", "fHeadBobRotationSprint"),
            Bob("Combat", "bEnableHeadBobPositionCombat", "Combat Rotation", "fHeadBobRotationCombat"),
            Bob("Sneak", "bEnableHeadBobPositionSneak", "Sneak Rotation", "fHeadBobRotationSneak"),
            Bob("Sneak Roll", "bEnableHeadBobPositionSneakRoll", "Sneak Roll Rotation", "fHeadBobRotationSneakRoll"),
        };

        constexpr Cell Offset(const char* label, const char* key)
        {
            return Slider(label, key, -500.0f, 500.0f, kOneDecimal);
        }
        // Rows come in threes, X, Y and Z, with one camera on the left and another on the right,
        // so keep the three together when adding or moving one.
        const Row kCamera[] = {
            R(Offset("Player Position X", "fCameraPosX"), Offset("Vampire Lord Position X", "fVampireLordCameraPosX")),
            R(Offset("Player Position Y", "fCameraPosY"), Offset("Vampire Lord Position Y", "fVampireLordCameraPosY")),
            R(Offset("Player Position Z", "fCameraPosZ"), Offset("Vampire Lord Position Z", "fVampireLordCameraPosZ")),
            R(Offset("Horse Position X", "fHorseCameraPosX"), Offset("Werewolf Position X", "fWerewolfCameraPosX")),
            R(Offset("Horse Position Y", "fHorseCameraPosY"), Offset("Werewolf Position Y", "fWerewolfCameraPosY")),
            R(Offset("Horse Position Z", "fHorseCameraPosZ"), Offset("Werewolf Position Z", "fWerewolfCameraPosZ")),
            R(Offset("Horse Combat Position X", "fHorseCombatCameraPosX"),
              Offset("Lich Position X", "fNecroLichCameraPosX")),
            R(Offset("Horse Combat Position Y", "fHorseCombatCameraPosY"),
              Offset("Lich Position Y", "fNecroLichCameraPosY")),
            R(Offset("Horse Combat Position Z", "fHorseCombatCameraPosZ"),
              Offset("Lich Position Z", "fNecroLichCameraPosZ")),
            R(Offset("Dragon Position X", "fDragonCameraPosX"), Offset("Scripted Position X", "fScriptedCameraPosX")),
            R(Offset("Dragon Position Y", "fDragonCameraPosY"), Offset("Scripted Position Y", "fScriptedCameraPosY")),
            R(Offset("Dragon Position Z", "fDragonCameraPosZ"), Offset("Scripted Position Z", "fScriptedCameraPosZ")),
        };

        // Taking the rows by reference to an array lets the compiler deduce N, so the row count
        // cannot disagree with the table: kHeadbob gives 7. The rows are pointed to, not copied,
        // and must live as long as the Panel.
        template <std::size_t N>
        constexpr Panel Make(PanelId id, const char* title, const char* viewLabel, const char* section,
                             const char* tableId, int columns, float itemWidth, const Row (&rows)[N],
                             bool tableDisabled = false, bool viewDisabled = false)
        {
            // The values fill Panel by position, so a change in the order of its fields must be
            // matched here.
            return Panel{id, title, viewLabel, section, tableId, columns, itemWidth, tableDisabled, viewDisabled,
                         rows, N};
        }

        // Panels with right cells in use have 4 columns. The item width is 0 for Hide and Events,
        // which hold toggles only. The section is spelled out because it can differ from the
        // title, as NEARDISTANCE does. Hide sets viewDisabled, which greys its entry in the View
        // menu. One entry more than kPanelCount fails to compile; one too few compiles and leaves
        // an empty Panel at the end.
        const std::array<Panel, kPanelCount> kPanels = {
            Make(PanelId::ModuleData, "[MODULE DATA]", "Module Data", "MODULE DATA", "GeneralTable", 2, 250.0f,
                 kModuleData, true),
            Make(PanelId::General, "[GENERAL]", "General", "GENERAL", "GeneralTable", 2, 100.0f, kGeneral),
            Make(PanelId::Hide, "[HIDE]", "Hide", "HIDE", "HideTable", 2, 0.0f, kHide, false, true),
            Make(PanelId::Fixes, "[FIXES]", "Fixes", "FIXES", "FixesTable", 4, 100.0f, kFixes),
            Make(PanelId::RestrictAngles, "[RESTRICT ANGLES]", "Restrict Angles", "RESTRICT ANGLES",
                 "RestrictAnglesTable", 2, 100.0f, kRestrictAngles),
            Make(PanelId::Events, "[EVENTS]", "Events", "EVENTS", "EventsTable", 4, 0.0f, kEvents),
            Make(PanelId::FOV, "[FOV]", "FOV", "FOV", "FOVTable", 4, 100.0f, kFov),
            Make(PanelId::NearDistance, "[NEAR DISTANCE]", "Near Distance", "NEARDISTANCE", "NearDistanceTable", 4,
                 100.0f, kNearDistance),
            Make(PanelId::Headbob, "[HEADBOB]", "Headbob", "HEADBOB", "HeadbobTable", 4, 100.0f, kHeadbob),
            Make(PanelId::Camera, "[CAMERA]", "Camera", "CAMERA", "CameraTable", 4, 100.0f, kCamera),
        };
    }

    const std::array<Panel, kPanelCount>& Panels() { return kPanels; }

    // Goes panel by panel and row by row, left cell before right, and returns the first exact
    // match, case included. fFOVVampireLord is the right cell of the third row of kFov. On a miss
    // the result is null and *panel stays untouched. The key must not be null, since strcmp reads
    // it.
    const Cell* FindCell(const char* key, const Panel** panel)
    {
        for (const Panel& p : kPanels)
        {
            for (std::size_t i = 0; i < p.rowCount; ++i)
            {
                for (const Cell* cell : {&p.rows[i].left, &p.rows[i].right})
                {
                    if (cell->key && std::strcmp(cell->key, key) == 0)
                    {
                        if (panel)
                            *panel = &p;
                        return cell;
                    }
                }
            }
        }
        return nullptr;
    }

    // Returns false for an unknown key and for a cell that is no slider, leaving min and max as
    // they were, so callers must check the result. fNearDistancePitchThreshold gives -90 and 0;
    // MenuFontSize is found but is a FloatInput, so it gives false.
    bool EditorRange(const char* key, float& min, float& max)
    {
        const Cell* cell = FindCell(key);
        if (!cell || cell->widget != Widget::Slider)
            return false;
        min = cell->min;
        max = cell->max;
        return true;
    }

    std::string FormatMenuKey(std::int32_t key)
    {
        // The longest result, 0xFFFFFFFF for a key of -1, takes 10 characters and the closing
        // zero, so 16 is enough. 45 gives 0x2D and 0 gives 0x0.
        char text[16];
        std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(key));
        return text;
    }
}
