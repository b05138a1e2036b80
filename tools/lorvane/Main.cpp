// The lorvane executable: the command line handed to LorvaneTool::Run.
#include "LorvaneTool.h"

#include "base/Log.h"
#include "platform/Platform.h"

#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace
{
    // The folder of this executable, where a shipped LorvaneAE.ini may lie.
    std::string ToolDirectory(const char* argv0)
    {
#ifdef _WIN32
        char path[1024];
        if (Platform::ModulePathOf(reinterpret_cast<const void*>(&ToolDirectory), path, sizeof(path)))
            return std::filesystem::path(path).parent_path().string();
#else
        std::error_code ec;
        const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
        if (!ec)
            return self.parent_path().string();
#endif
        if (argv0 && *argv0)
            return std::filesystem::path(argv0).parent_path().string();
        return {};
    }
}

int main(int argc, char** argv)
{
    // The plug-in's code logs through the log kit; the tool has no log and
    // prints only its own lines.
    Log::SetPrintLevel(-1);
    Log::SetLogLevel(-1);
#ifdef _WIN32
    // upgrade-ini --dry-run prints the file's exact bytes (CR LF included).
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    const int status = LorvaneTool::Run(argc, argv, std::cout, std::cerr, ToolDirectory(argc > 0 ? argv[0] : nullptr));
    std::cout.flush();
    return status;
}
