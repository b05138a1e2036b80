// The player's figure as the game would draw it after a frame, for a picture
// (Picture.h): the joints of the model host's third-person and first-person
// skeletons at their world transforms, seen from the camera node with the
// field of view and near distance the frame left in the game's camera.
//
// What the game would not draw is left out: a node whose world scale the
// frame shrank (the plug-in hides a node by its local scale, and everything
// below it shrinks with it), everything under a node flagged not drawn, and
// the first-person skeleton unless the game's camera is the first-person one
// (the game draws the first-person arms in first person only, with the
// first-person field of view).
#pragma once

#include "ModelHost.h"
#include "Picture.h"

#include <string>
#include <vector>

namespace StandIn
{
    // The figure's joints: the bones of the body a player would see (spine,
    // neck, head, arms, legs, a werewolf's tail, the equipment on the back),
    // each with its part and its thickness.
    struct FigureBone
    {
        const char* name;
        Pictures::Part part;
        float boneRadius;
        float discRadius;
    };
    const std::vector<FigureBone>& FigureBones();

    // The scene after the frame; no labels.
    Pictures::Scene SceneOf(LorvaneModel::Host& host);

    // The lines that say what decides the picture: the situation, the game's
    // camera id, the field of view (world and first-person), the near
    // distance, and where the camera is from the head in the player's axes
    // (right, forward, up).
    std::vector<std::string> LabelsOf(LorvaneModel::Host& host, const std::string& situation);
}
