// Runs the plug-in inside the stand-in game, in a child process, so that every
// scenario starts with a fresh game and DLL; closes the message boxes the game
// shows after capturing their text.
#pragma once

#include <string>
#include <vector>

namespace HostProcess
{
    struct Result
    {
        unsigned long exitCode = 0;
        std::string output;                 // what the child reported, one "key=value" per line
        std::string boxCaption, boxText;    // the first message box it showed, if any
    };

    // Lays out `gameFolder` with the stand-in game `standIn` and the plug-in
    // `dll`, then plays it there: SKSEPlugin_Load and the `messages`. The game
    // starts in `workingFolder` (a launcher's or shortcut's), by default the
    // game folder.
    Result Run(const std::string& standIn, const std::string& dll, const std::string& gameFolder,
               const std::vector<unsigned>& messages, const std::string& workingFolder = "");

    // This program's own path and folder.
    std::string SelfPath();
    std::string SelfFolder();

    // <Documents>\My Games\Skyrim Special Edition\SKSE\LorvaneAE.log
    std::string PluginLogPath();
}
