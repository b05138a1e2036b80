// The command line: the program's help, dispatch to the commands.
#include "Commands.h"
#include "LorvaneTool.h"

#include "base/Version.h"

#include <exception>
#include <string>
#include <vector>

namespace LorvaneTool
{
    namespace
    {
        // Turns a command line into an exit status. Run takes the first argument as the command,
        // gathers the rest into a vector and returns whatever the matching command function
        // returns. The general help, the version, a missing command and an unknown one are
        // answered here without calling a command. Normal text and error lines go to the two
        // streams the caller passes in. A std::exception thrown on the way ends as one error line
        // and the usage status.
        constexpr const char* kHelp =
            "usage: lorvane check-ini [--preset] FILE\n"
            "       lorvane upgrade-ini [--dry-run] USER_FILE SHIPPED_FILE\n"
            "       lorvane scan-exe [--ini FILE] GAME_EXE\n"
            "       lorvane backup [--restore | --discard] FILE\n"
            "       lorvane presets [SETTINGS_FOLDER]\n"
            "       lorvane explain [KEY]\n"
            "       lorvane shipped-ini [NEW_FILE]\n"
            "       lorvane --help | --version\n"
            "\n"
            "Checks and upgrades Lorvane AE settings files, and checks a game executable\n"
            "against the plug-in's signatures, offline, with the plug-in's own code.\n"
            "\n"
            "commands:\n"
            "  check-ini FILE                       list the keys the plug-in would not read\n"
            "                                       cleanly from FILE; with --preset, what\n"
            "                                       the editor makes of the preset FILE\n"
            "  upgrade-ini [--dry-run] USER SHIPPED add to USER every key and section of\n"
            "                                       SHIPPED that USER lacks, keeping USER's lines\n"
            "  scan-exe [--ini FILE] GAME_EXE       resolve every entry point of the plug-in in\n"
            "                                       GAME_EXE and check its version\n"
            "  backup [--restore | --discard] FILE  show, put back or remove the backup of a\n"
            "                                       cut-off save kept beside FILE\n"
            "  presets [SETTINGS_FOLDER]            list the editor's presets with their keys\n"
            "                                       and any problem\n"
            "  explain [KEY]                        what a key does, its default and range;\n"
            "                                       without KEY, every key by section\n"
            "  shipped-ini [NEW_FILE]               write the settings file as it ships\n"
            "                                       (every key at its default)\n"
            "\n"
            "options:\n"
            "  -h, --help                           show this help; after a command, its help\n"
            "  --version                            show the version of lorvane and of the\n"
            "                                       plug-in it was built with\n"
            "\n"
            "Run \"lorvane COMMAND --help\" for the details of a command.\n"
            "\n"
            "exit status:\n"
            "  0  nothing to report\n"
            "  1  the command found problems, or refused to write\n"
            "  2  bad arguments, or an input file that cannot be used\n";
    }

    // argv[0] is not read; the tool's folder comes in as toolDirectory and is handed on to
    // scan-exe and presets alone. The streams are parameters, so a caller can collect the output
    // instead of printing it.
    int Run(int argc, const char* const* argv, std::ostream& out, std::ostream& err, const std::string& toolDirectory)
    {
        try
        {
            // The count is tested first, so argv[1] is read only when it is there. A null entry is
            // turned away too, because building a std::string from a null pointer is undefined.
            if (argc < 2 || !argv[1])
            {
                err << "lorvane: no command given (see lorvane --help)\n";
                return kExitUsage;
            }
            const std::string command = argv[1];
            std::vector<std::string> args;
            // Starts after the command's name: "lorvane explain KEY" gives args = {"KEY"}. A null
            // entry becomes an empty string rather than being dropped, so the number and order of
            // the arguments stay as given.
            for (int i = 2; i < argc; ++i)
                args.emplace_back(argv[i] ? argv[i] : "");

            // Only the first argument is compared here, so "lorvane explain --help" goes on to
            // Explain with args = {"--help"}. Whatever follows a leading --help is ignored.
            if (command == "--help" || command == "-h" || command == "help")
            {
                out << kHelp;
                return kExitOk;
            }
            if (command == "--version")
            {
                out << "lorvane " << Plugin::kVersionText << " (" << Plugin::kDisplayName << " "
                    << Plugin::kVersionText << ")\n";
                return kExitOk;
            }
            if (command == "check-ini")
                return CheckIni(args, out, err);
            if (command == "upgrade-ini")
                return UpgradeIni(args, out, err);
            if (command == "scan-exe")
                return ScanExe(args, out, err, toolDirectory);
            if (command == "backup")
                return Backup(args, out, err);
            if (command == "presets")
                return Presets(args, out, err, toolDirectory);
            if (command == "explain")
                return Explain(args, out, err);
            if (command == "shipped-ini")
                return ShippedIni(args, out, err);

            // The split changes the wording only; both cases return the usage status. An empty
            // first argument counts as an unknown command.
            if (!command.empty() && command[0] == '-')
                err << "lorvane: unknown option " << command << " (see lorvane --help)\n";
            else
                err << "lorvane: unknown command " << command << " (see lorvane --help)\n";
            return kExitUsage;
        }
        catch (const std::exception& e)
        {
            // Out of memory and the like: nothing has been written at this point
            // that is not complete (the settings file is replaced in one step).
            err << "lorvane: " << e.what() << "\n";
            // This is the same status as for bad arguments, so only the line on err tells the two
            // apart. Text a command sent to out before the exception stays there. An exception not
            // derived from std::exception leaves Run.
            return kExitUsage;
        }
    }
}
