/*
 * Keeps one table that turns a situation's name into timed calls on a Host, and a lookup over it.
 * The lambdas capture nothing, so each converts to the plain function pointer a step stores.
 * Nothing here runs a step: the caller does that when its frame comes.
 */
#include "Situations.h"

namespace LorvaneModel
{
    const std::vector<Situation>& Situations()
    {
        // Built on the first call and kept until the program ends, so references and pointers into
        // it stay valid. Where a row has several steps, `at` rises and the later step builds on
        // the earlier: "horse-draw" mounts at frame 0, rides at 4 and draws at 8.
        static const std::vector<Situation> situations = {
            {"stand", {}},
            {"walk", {{0, [](Host& h) { h.Walk(); }}}},
            {"run", {{0, [](Host& h) { h.Run(); }}}},
            {"sprint", {{0, [](Host& h) { h.Sprint(); }}}},
            {"sneak", {{0, [](Host& h) { h.Sneak(); }}}},
            {"draw", {{0, [](Host& h) { h.DrawWeapon(); }}}},
            {"bow", {{0, [](Host& h) { h.DrawBow(true); }}}},
            {"third-person", {{0, [](Host& h) { h.ThirdPerson(true); }}}},
            {"sit", {{0, [](Host& h) { h.EnterFurniture(); }}, {3, [](Host& h) { h.SitOnChair(); }}}},
            {"craft", {{0, [](Host& h) { h.Craft(); }}}},
            {"sleep", {{0, [](Host& h) { h.Sleep(); }}}},
            {"ride", {{0, [](Host& h) { h.MountHorse(); }}, {4, [](Host& h) { h.RideHorse(); }}}},
            {"horse-draw",
             {{0, [](Host& h) { h.MountHorse(); }},
              {4, [](Host& h) { h.RideHorse(); }},
              {8, [](Host& h) { h.DrawOnHorseback(); }}}},
            {"dragon", {{0, [](Host& h) { h.MountDragon(); }}, {4, [](Host& h) { h.FlyDragon(); }}}},
            {"killmove", {{0, [](Host& h) { h.KillMove(); }}}},
            {"ragdoll", {{0, [](Host& h) { h.Ragdoll(); }}}},
            {"death", {{0, [](Host& h) { h.Die(); }}}},
            {"werewolf", {{0, [](Host& h) { h.BeginTransformation(); }}, {4, [](Host& h) { h.BecomeWerewolf(); }}}},
            {"vampire-lord",
             {{0, [](Host& h) { h.BeginTransformation(); }}, {4, [](Host& h) { h.BecomeVampireLord(); }}}},
            {"lich", {{0, [](Host& h) { h.BeginTransformation(); }}, {4, [](Host& h) { h.BecomeLich(); }}}},
            {"scripted", {{0, [](Host& h) {
                               h.ThirdPerson(false);
                               h.ScriptedScene();
                           }}}},
            {"map", {}},
            {"talk", {}},
            {"load", {}},
        };
        return situations;
    }

    const Situation* FindSituation(std::string_view name)
    {
        // Compares the text, not the pointer, and is case-sensitive; an unknown or empty name
        // falls through to null.
        for (const Situation& s : Situations())
            if (name == s.name)
                return &s;
        return nullptr;
    }
}
