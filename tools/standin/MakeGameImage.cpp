// Writes the planted code of the synthetic game image as a plain file, the
// content of the stand-in game's code section: every signature at its hint
// and, around them, the stand-in's own routines that run through the patched
// sites (GameCode.h). With --damage NAME the signature of that entry is
// broken, for a game build the plug-in must refuse.
#include <cstdio>
#include <cstring>
#include <exception>

#include "GameCode.h"
#include "SyntheticImage.h"
#include "game/EntryPoints.h"

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 4)
    {
        std::fprintf(stderr, "usage: make_game_image OUT.bin [--damage ENTRY]\n");
        return 2;
    }
    LorvaneModel::SyntheticImage::Options options;
    if (argc == 4)
    {
        if (std::strcmp(argv[2], "--damage") != 0)
        {
            std::fprintf(stderr, "make_game_image: unknown option %s\n", argv[2]);
            return 2;
        }
        const GameEntryPoint* entry = EntryPoints::Find(argv[3]);
        if (!entry)
        {
            std::fprintf(stderr, "make_game_image: no entry named %s\n", argv[3]);
            return 2;
        }
        options.damaged = LorvaneModel::SyntheticImage::IndexOf(*entry);
    }
    try
    {
        LorvaneModel::SyntheticImage image(options);
        StandIn::BuildGameCode(image);
        if (!image.WriteCodeFile(argv[1]))
        {
            std::fprintf(stderr, "make_game_image: cannot write %s\n", argv[1]);
            return 1;
        }
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "make_game_image: %s\n", e.what());
        return 1;
    }
    return 0;
}
