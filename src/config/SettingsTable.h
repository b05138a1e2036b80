// The settings record: every key of the settings file, declared once.
//
// Each row is (section, type, key). The key is also the record field's name.
// The record's fields, ReadSettings(), SaveSettings(), the shipped-file check
// and the editor all bind to these two lists, so no key is spelled twice.
#pragma once

// "MODULE DATA": start-up values, read once and never written back.
#define LORVANE_MODULE_SETTINGS(X) \
    X("MODULE DATA", Text, ApplicationName) \
    X("MODULE DATA", Text, ApplicationMinVersion) \
    X("MODULE DATA", Text, ApplicationMaxVersion) \
    X("MODULE DATA", Text, WindowName) \
    X("MODULE DATA", Int, CheckCompatibility) \
    X("MODULE DATA", Int, HookInput) \
    X("MODULE DATA", Int, MenuMode) \
    X("MODULE DATA", HexInt, MenuKey) \
    X("MODULE DATA", Int, MenuTimeout) \
    X("MODULE DATA", Text, MenuFont) \
    X("MODULE DATA", Float, MenuFontSize)

// The camera settings, section after section, in record order. A key that
// begins with "b" is a flag, one that begins with "f" a float.
#define LORVANE_CAMERA_SETTINGS(X) \
    X("GENERAL", Flag, bEnableBody) \
    X("GENERAL", Flag, bEnableBodyConsole) \
    X("GENERAL", Flag, bEnableShadows) \
    X("GENERAL", Flag, bAdjustPlayerScale) \
    X("GENERAL", Float, fBodyHeightOffset) \
    X("GENERAL", Flag, bEnableHead) \
    X("GENERAL", Flag, bEnableHeadHorse) \
    X("GENERAL", Flag, bEnableHeadDragon) \
    X("GENERAL", Flag, bEnableHeadVampireLord) \
    X("GENERAL", Flag, bEnableHeadWerewolf) \
    X("GENERAL", Flag, bEnableHeadScripted) \
    X("GENERAL", Flag, bEnableThirdPersonArms) \
    X("GENERAL", Flag, bEnableThirdPersonArmsBow) \
    X("GENERAL", Flag, bEnableThirdPersonArmsBowAim) \
    X("HIDE", Flag, bHide2HWeapon) \
    X("HIDE", Flag, bHideBow) \
    X("HIDE", Flag, bHideQuiver) \
    X("HIDE", Flag, bHideBodySitting) \
    X("HIDE", Flag, bHideBodySleeping) \
    X("HIDE", Flag, bHideBodyJumping) \
    X("HIDE", Flag, bHideBodySwimming) \
    X("HIDE", Flag, bHideBodySneakRoll) \
    X("HIDE", Flag, bHideBodyAttack) \
    X("HIDE", Flag, bHideBodyPowerAttack) \
    X("HIDE", Flag, bHideBodyAttackBow) \
    X("HIDE", Flag, bHideBodyKillmove) \
    X("FIXES", Float, fSwitchPOVDetectDistance) \
    X("FIXES", Flag, bSmoothAnimationTransitions) \
    X("FIXES", Float, fControllerBuffer1st) \
    X("FIXES", Float, fControllerBuffer3rd) \
    X("RESTRICT ANGLES", Float, fSittingRestrictAngle) \
    X("RESTRICT ANGLES", Float, fSittingMaxLookingUp) \
    X("RESTRICT ANGLES", Float, fSittingMaxLookingDown) \
    X("RESTRICT ANGLES", Float, fMountedRestrictAngle) \
    X("RESTRICT ANGLES", Float, fMountedMaxLookingUp) \
    X("RESTRICT ANGLES", Float, fMountedMaxLookingDown) \
    X("RESTRICT ANGLES", Float, fFlyingRestrictAngle) \
    X("RESTRICT ANGLES", Float, fFlyingMaxLookingUp) \
    X("RESTRICT ANGLES", Float, fFlyingMaxLookingDown) \
    X("RESTRICT ANGLES", Float, fVampireLordRestrictAngle) \
    X("RESTRICT ANGLES", Float, fWerewolfRestrictAngle) \
    X("RESTRICT ANGLES", Float, fNecroLichRestrictAngle) \
    X("RESTRICT ANGLES", Float, fScriptedRestrictAngle) \
    X("RESTRICT ANGLES", Float, fScriptedRestrictPitch) \
    X("EVENTS", Flag, bEventFirstPerson) \
    X("EVENTS", Flag, bEventFurniture) \
    X("EVENTS", Flag, bEventCrafting) \
    X("EVENTS", Flag, bEventKillmove) \
    X("EVENTS", Flag, bEventRagdoll) \
    X("EVENTS", Flag, bEventDeath) \
    X("EVENTS", Flag, bEventCannibal) \
    X("EVENTS", Flag, bEventHorse) \
    X("EVENTS", Flag, bEventHorseCombat) \
    X("EVENTS", Flag, bEventHorseTransition) \
    X("EVENTS", Flag, bEventDragon) \
    X("EVENTS", Flag, bEventDragonCombat) \
    X("EVENTS", Flag, bEventDragonTransition) \
    X("EVENTS", Flag, bEventVampireLord) \
    X("EVENTS", Flag, bEventWerewolf) \
    X("EVENTS", Flag, bEventTransform) \
    X("EVENTS", Flag, bEventNecroLich) \
    X("EVENTS", Flag, bEventScripted) \
    X("EVENTS", Flag, bEventThirdPerson) \
    X("FOV", Flag, bEnableFOVOverride) \
    X("FOV", Float, fFOVFirstPerson) \
    X("FOV", Float, fFOVFirstPersonHands) \
    X("FOV", Float, fFOVCombat) \
    X("FOV", Float, fFOVFurniture) \
    X("FOV", Float, fFOVCrafting) \
    X("FOV", Float, fFOVKillmove) \
    X("FOV", Float, fFOVRagdoll) \
    X("FOV", Float, fFOVDeath) \
    X("FOV", Float, fFOVCannibal) \
    X("FOV", Float, fFOVHorse) \
    X("FOV", Float, fFOVHorseCombat) \
    X("FOV", Float, fFOVHorseTransition) \
    X("FOV", Float, fFOVDragon) \
    X("FOV", Float, fFOVDragonCombat) \
    X("FOV", Float, fFOVDragonTransition) \
    X("FOV", Float, fFOVVampireLord) \
    X("FOV", Float, fFOVWerewolf) \
    X("FOV", Float, fFOVNecroLich) \
    X("FOV", Float, fFOVScripted) \
    X("FOV", Float, fFOVThirdPerson) \
    X("NEARDISTANCE", Flag, bEnableNearDistanceOverride) \
    X("NEARDISTANCE", Float, fNearDistancePitchThreshold) \
    X("NEARDISTANCE", Float, fNearDistanceFirstPerson) \
    X("NEARDISTANCE", Float, fNearDistanceSitting) \
    X("NEARDISTANCE", Float, fNearDistanceFurniture) \
    X("NEARDISTANCE", Float, fNearDistanceCrafting) \
    X("NEARDISTANCE", Float, fNearDistanceKillmove) \
    X("NEARDISTANCE", Float, fNearDistanceRagdoll) \
    X("NEARDISTANCE", Float, fNearDistanceDeath) \
    X("NEARDISTANCE", Float, fNearDistanceCannibal) \
    X("NEARDISTANCE", Float, fNearDistanceHorse) \
    X("NEARDISTANCE", Float, fNearDistanceHorseCombat) \
    X("NEARDISTANCE", Float, fNearDistanceHorseTransition) \
    X("NEARDISTANCE", Float, fNearDistanceDragon) \
    X("NEARDISTANCE", Float, fNearDistanceDragonCombat) \
    X("NEARDISTANCE", Float, fNearDistanceDragonTransition) \
    X("NEARDISTANCE", Float, fNearDistanceVampireLord) \
    X("NEARDISTANCE", Float, fNearDistanceWerewolf) \
    X("NEARDISTANCE", Float, fNearDistanceNecroLich) \
    X("NEARDISTANCE", Float, fNearDistanceScripted) \
    X("NEARDISTANCE", Float, fNearDistanceThirdPerson) \
    X("HEADBOB", Flag, bEnableHeadBobPositionIdle) \
    X("HEADBOB", Flag, bEnableHeadBobPositionWalk) \
    X("HEADBOB", Flag, bEnableHeadBobPositionRun) \
    X("HEADBOB", Flag, bEnableHeadBobPositionSprint) \
    X("HEADBOB", Flag, bEnableHeadBobPositionCombat) \
    X("HEADBOB", Flag, bEnableHeadBobPositionSneak) \
    X("HEADBOB", Flag, bEnableHeadBobPositionSneakRoll) \
    X("HEADBOB", Float, fHeadBobRotationIdle) \
    X("HEADBOB", Float, fHeadBobRotationWalk) \
    X("HEADBOB", Float, fHeadBobRotationRun) \
    X("HEADBOB", Float, fHeadBobRotationSprint) \
    X("HEADBOB", Float, fHeadBobRotationCombat) \
    X("HEADBOB", Float, fHeadBobRotationSneak) \
    X("HEADBOB", Float, fHeadBobRotationSneakRoll) \
    X("CAMERA", Float, fCameraPosX) \
    X("CAMERA", Float, fCameraPosY) \
    X("CAMERA", Float, fCameraPosZ) \
    X("CAMERA", Float, fHorseCameraPosX) \
    X("CAMERA", Float, fHorseCameraPosY) \
    X("CAMERA", Float, fHorseCameraPosZ) \
    X("CAMERA", Float, fHorseCombatCameraPosX) \
    X("CAMERA", Float, fHorseCombatCameraPosY) \
    X("CAMERA", Float, fHorseCombatCameraPosZ) \
    X("CAMERA", Float, fDragonCameraPosX) \
    X("CAMERA", Float, fDragonCameraPosY) \
    X("CAMERA", Float, fDragonCameraPosZ) \
    X("CAMERA", Float, fVampireLordCameraPosX) \
    X("CAMERA", Float, fVampireLordCameraPosY) \
    X("CAMERA", Float, fVampireLordCameraPosZ) \
    X("CAMERA", Float, fWerewolfCameraPosX) \
    X("CAMERA", Float, fWerewolfCameraPosY) \
    X("CAMERA", Float, fWerewolfCameraPosZ) \
    X("CAMERA", Float, fNecroLichCameraPosX) \
    X("CAMERA", Float, fNecroLichCameraPosY) \
    X("CAMERA", Float, fNecroLichCameraPosZ) \
    X("CAMERA", Float, fScriptedCameraPosX) \
    X("CAMERA", Float, fScriptedCameraPosY) \
    X("CAMERA", Float, fScriptedCameraPosZ)
