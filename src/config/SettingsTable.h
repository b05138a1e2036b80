// The settings record: every key of the settings file, declared once.
//
// Each row is (section, type, key, use). The key is also the record field's
// name. The record's fields, ReadSettings(), SaveSettings(), the shipped-file
// check and the editor all bind to these two lists, so no key is spelled
// twice, and the counts of keys follow from them.
//
// Use: Read for a key some behaviour of the plug-in reads; Stored for a key
// that is read from the file, saved and edited like the others while no
// behaviour reads it (kept so that files and the editor keep their shape).
#pragma once

// "MODULE DATA": start-up values, read once and never written back.
#define LORVANE_MODULE_SETTINGS(X) \
    X("MODULE DATA", Text, ApplicationName, Read) \
    X("MODULE DATA", Text, ApplicationMinVersion, Read) \
    X("MODULE DATA", Text, ApplicationMaxVersion, Read) \
    X("MODULE DATA", Text, WindowName, Read) \
    X("MODULE DATA", Int, CheckCompatibility, Read) \
    X("MODULE DATA", Int, HookInput, Read) \
    X("MODULE DATA", Int, MenuMode, Read) \
    X("MODULE DATA", HexInt, MenuKey, Read) \
    X("MODULE DATA", Int, MenuTimeout, Read) \
    X("MODULE DATA", Text, MenuFont, Read) \
    X("MODULE DATA", Float, MenuFontSize, Read)

// The camera settings, section after section, in record order. A key that
// begins with "b" is a flag, one that begins with "f" a float.
#define LORVANE_CAMERA_SETTINGS(X) \
    X("GENERAL", Flag, bEnableBody, Read) \
    X("GENERAL", Flag, bEnableBodyConsole, Stored) \
    X("GENERAL", Flag, bEnableShadows, Stored) \
    X("GENERAL", Flag, bAdjustPlayerScale, Read) \
    X("GENERAL", Float, fBodyHeightOffset, Read) \
    X("GENERAL", Flag, bEnableHead, Read) \
    X("GENERAL", Flag, bEnableHeadHorse, Read) \
    X("GENERAL", Flag, bEnableHeadDragon, Read) \
    X("GENERAL", Flag, bEnableHeadVampireLord, Read) \
    X("GENERAL", Flag, bEnableHeadWerewolf, Read) \
    X("GENERAL", Flag, bEnableHeadScripted, Read) \
    X("GENERAL", Flag, bEnableThirdPersonArms, Read) \
    X("GENERAL", Flag, bEnableThirdPersonArmsBow, Read) \
    X("GENERAL", Flag, bEnableThirdPersonArmsBowAim, Read) \
    X("HIDE", Flag, bHide2HWeapon, Read) \
    X("HIDE", Flag, bHideBow, Read) \
    X("HIDE", Flag, bHideQuiver, Read) \
    X("HIDE", Flag, bHideBodySitting, Stored) \
    X("HIDE", Flag, bHideBodySleeping, Stored) \
    X("HIDE", Flag, bHideBodyJumping, Stored) \
    X("HIDE", Flag, bHideBodySwimming, Stored) \
    X("HIDE", Flag, bHideBodySneakRoll, Stored) \
    X("HIDE", Flag, bHideBodyAttack, Stored) \
    X("HIDE", Flag, bHideBodyPowerAttack, Stored) \
    X("HIDE", Flag, bHideBodyAttackBow, Stored) \
    X("HIDE", Flag, bHideBodyKillmove, Stored) \
    X("FIXES", Float, fSwitchPOVDetectDistance, Read) \
    X("FIXES", Flag, bSmoothAnimationTransitions, Read) \
    X("FIXES", Float, fControllerBuffer1st, Read) \
    X("FIXES", Float, fControllerBuffer3rd, Read) \
    X("RESTRICT ANGLES", Float, fSittingRestrictAngle, Read) \
    X("RESTRICT ANGLES", Float, fSittingMaxLookingUp, Read) \
    X("RESTRICT ANGLES", Float, fSittingMaxLookingDown, Read) \
    X("RESTRICT ANGLES", Float, fMountedRestrictAngle, Read) \
    X("RESTRICT ANGLES", Float, fMountedMaxLookingUp, Read) \
    X("RESTRICT ANGLES", Float, fMountedMaxLookingDown, Read) \
    X("RESTRICT ANGLES", Float, fFlyingRestrictAngle, Read) \
    X("RESTRICT ANGLES", Float, fFlyingMaxLookingUp, Read) \
    X("RESTRICT ANGLES", Float, fFlyingMaxLookingDown, Read) \
    X("RESTRICT ANGLES", Float, fVampireLordRestrictAngle, Read) \
    X("RESTRICT ANGLES", Float, fWerewolfRestrictAngle, Read) \
    X("RESTRICT ANGLES", Float, fNecroLichRestrictAngle, Read) \
    X("RESTRICT ANGLES", Float, fScriptedRestrictAngle, Read) \
    X("RESTRICT ANGLES", Float, fScriptedRestrictPitch, Read) \
    X("EVENTS", Flag, bEventFirstPerson, Read) \
    X("EVENTS", Flag, bEventFurniture, Read) \
    X("EVENTS", Flag, bEventCrafting, Read) \
    X("EVENTS", Flag, bEventKillmove, Read) \
    X("EVENTS", Flag, bEventRagdoll, Read) \
    X("EVENTS", Flag, bEventDeath, Read) \
    X("EVENTS", Flag, bEventCannibal, Read) \
    X("EVENTS", Flag, bEventHorse, Read) \
    X("EVENTS", Flag, bEventHorseCombat, Read) \
    X("EVENTS", Flag, bEventHorseTransition, Read) \
    X("EVENTS", Flag, bEventDragon, Read) \
    X("EVENTS", Flag, bEventDragonCombat, Stored) \
    X("EVENTS", Flag, bEventDragonTransition, Read) \
    X("EVENTS", Flag, bEventVampireLord, Read) \
    X("EVENTS", Flag, bEventWerewolf, Read) \
    X("EVENTS", Flag, bEventTransform, Read) \
    X("EVENTS", Flag, bEventNecroLich, Read) \
    X("EVENTS", Flag, bEventScripted, Read) \
    X("EVENTS", Flag, bEventThirdPerson, Read) \
    X("FOV", Flag, bEnableFOVOverride, Read) \
    X("FOV", Float, fFOVFirstPerson, Read) \
    X("FOV", Float, fFOVFirstPersonHands, Read) \
    X("FOV", Float, fFOVCombat, Stored) \
    X("FOV", Float, fFOVFurniture, Read) \
    X("FOV", Float, fFOVCrafting, Read) \
    X("FOV", Float, fFOVKillmove, Read) \
    X("FOV", Float, fFOVRagdoll, Read) \
    X("FOV", Float, fFOVDeath, Read) \
    X("FOV", Float, fFOVCannibal, Read) \
    X("FOV", Float, fFOVHorse, Read) \
    X("FOV", Float, fFOVHorseCombat, Read) \
    X("FOV", Float, fFOVHorseTransition, Read) \
    X("FOV", Float, fFOVDragon, Read) \
    X("FOV", Float, fFOVDragonCombat, Stored) \
    X("FOV", Float, fFOVDragonTransition, Read) \
    X("FOV", Float, fFOVVampireLord, Read) \
    X("FOV", Float, fFOVWerewolf, Read) \
    X("FOV", Float, fFOVNecroLich, Read) \
    X("FOV", Float, fFOVScripted, Read) \
    X("FOV", Float, fFOVThirdPerson, Read) \
    X("NEARDISTANCE", Flag, bEnableNearDistanceOverride, Read) \
    X("NEARDISTANCE", Float, fNearDistancePitchThreshold, Read) \
    X("NEARDISTANCE", Float, fNearDistanceFirstPerson, Read) \
    X("NEARDISTANCE", Float, fNearDistanceSitting, Read) \
    X("NEARDISTANCE", Float, fNearDistanceFurniture, Read) \
    X("NEARDISTANCE", Float, fNearDistanceCrafting, Read) \
    X("NEARDISTANCE", Float, fNearDistanceKillmove, Read) \
    X("NEARDISTANCE", Float, fNearDistanceRagdoll, Read) \
    X("NEARDISTANCE", Float, fNearDistanceDeath, Read) \
    X("NEARDISTANCE", Float, fNearDistanceCannibal, Read) \
    X("NEARDISTANCE", Float, fNearDistanceHorse, Read) \
    X("NEARDISTANCE", Float, fNearDistanceHorseCombat, Read) \
    X("NEARDISTANCE", Float, fNearDistanceHorseTransition, Read) \
    X("NEARDISTANCE", Float, fNearDistanceDragon, Read) \
    X("NEARDISTANCE", Float, fNearDistanceDragonCombat, Stored) \
    X("NEARDISTANCE", Float, fNearDistanceDragonTransition, Read) \
    X("NEARDISTANCE", Float, fNearDistanceVampireLord, Read) \
    X("NEARDISTANCE", Float, fNearDistanceWerewolf, Read) \
    X("NEARDISTANCE", Float, fNearDistanceNecroLich, Read) \
    X("NEARDISTANCE", Float, fNearDistanceScripted, Read) \
    X("NEARDISTANCE", Float, fNearDistanceThirdPerson, Read) \
    X("HEADBOB", Flag, bEnableHeadBobPositionIdle, Read) \
    X("HEADBOB", Flag, bEnableHeadBobPositionWalk, Read) \
    X("HEADBOB", Flag, bEnableHeadBobPositionRun, Read) \
    X("HEADBOB", Flag, bEnableHeadBobPositionSprint, Read) \
    X("HEADBOB", Flag, bEnableHeadBobPositionCombat, Read) \
    X("HEADBOB", Flag, bEnableHeadBobPositionSneak, Read) \
    X("HEADBOB", Flag, bEnableHeadBobPositionSneakRoll, Read) \
    X("HEADBOB", Float, fHeadBobRotationIdle, Read) \
    X("HEADBOB", Float, fHeadBobRotationWalk, Read) \
    X("HEADBOB", Float, fHeadBobRotationRun, Read) \
    X("HEADBOB", Float, fHeadBobRotationSprint, Read) \
    X("HEADBOB", Float, fHeadBobRotationCombat, Read) \
    X("HEADBOB", Float, fHeadBobRotationSneak, Read) \
    X("HEADBOB", Float, fHeadBobRotationSneakRoll, Read) \
    X("CAMERA", Float, fCameraPosX, Read) \
    X("CAMERA", Float, fCameraPosY, Read) \
    X("CAMERA", Float, fCameraPosZ, Read) \
    X("CAMERA", Float, fHorseCameraPosX, Read) \
    X("CAMERA", Float, fHorseCameraPosY, Read) \
    X("CAMERA", Float, fHorseCameraPosZ, Read) \
    X("CAMERA", Float, fHorseCombatCameraPosX, Read) \
    X("CAMERA", Float, fHorseCombatCameraPosY, Read) \
    X("CAMERA", Float, fHorseCombatCameraPosZ, Read) \
    X("CAMERA", Float, fDragonCameraPosX, Read) \
    X("CAMERA", Float, fDragonCameraPosY, Read) \
    X("CAMERA", Float, fDragonCameraPosZ, Read) \
    X("CAMERA", Float, fVampireLordCameraPosX, Read) \
    X("CAMERA", Float, fVampireLordCameraPosY, Read) \
    X("CAMERA", Float, fVampireLordCameraPosZ, Read) \
    X("CAMERA", Float, fWerewolfCameraPosX, Read) \
    X("CAMERA", Float, fWerewolfCameraPosY, Read) \
    X("CAMERA", Float, fWerewolfCameraPosZ, Read) \
    X("CAMERA", Float, fNecroLichCameraPosX, Read) \
    X("CAMERA", Float, fNecroLichCameraPosY, Read) \
    X("CAMERA", Float, fNecroLichCameraPosZ, Read) \
    X("CAMERA", Float, fScriptedCameraPosX, Read) \
    X("CAMERA", Float, fScriptedCameraPosY, Read) \
    X("CAMERA", Float, fScriptedCameraPosZ, Read)
