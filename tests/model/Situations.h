// The situations a session plays, as steps on the model host: what the game
// sets up for each, frame by frame from its start. Shared by the stand-in
// game's scenarios and the native tests that play whole situations.
//
// A situation begins from standing in first person (Host::Reset); a step
// with `at` = k runs before the situation's frame k. "map" and "talk" open a
// menu over the situation before them and "load" loads a saved game: the
// stand-in does those itself, so their step lists are empty.
#pragma once

#include "ModelHost.h"

#include <string_view>
#include <vector>

namespace LorvaneModel
{
    struct SituationStep
    {
        int at;
        void (*apply)(Host&);
    };

    struct Situation
    {
        const char* name;
        std::vector<SituationStep> steps;
    };

    // Every situation, in the order the stand-in lists them.
    const std::vector<Situation>& Situations();
    // The situation of that name, or null.
    const Situation* FindSituation(std::string_view name);
}
