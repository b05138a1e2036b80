// Entry of the Windows test program. Started with --host it is instead the
// stand-in loader of a plug-in scenario (see HostProcess.h).
#include <gtest/gtest.h>

#include <cstring>

#include "HostProcess.h"

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--host") == 0)
        return HostProcess::HostMain(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
