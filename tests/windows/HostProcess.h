// Runs the plug-in in a child process the way the script extender does, so
// that every scenario starts with a fresh DLL, and closes message boxes the
// child shows after capturing their text.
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

    // Starts this test program as a host: it loads `dll` with `gameFolder` as
    // its current directory, calls SKSEPlugin_Load and sends `messages`.
    Result Run(const std::string& dll, const std::string& gameFolder, const std::vector<unsigned>& messages);

    // The host side, entered from main() when the program is started as a host.
    int HostMain(int argc, char** argv);

    // This program's own path and folder.
    std::string SelfPath();
    std::string SelfFolder();

    // <Documents>\My Games\Skyrim Special Edition\SKSE\LorvaneAE.log
    std::string PluginLogPath();
}
