// The native platform layer's protect-write-restore bracket puts back what the
// page had, so a patched read-execute page is read-execute again afterwards.
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/Platform.h"

namespace
{
    // Asks the kernel for the real permissions instead of trusting what Protect reports. Returns
    // an empty string, which matches no expectation, if the list cannot be opened or has no such
    // address.
    std::string PermissionsOf(const void* address)
    {
        const auto target = reinterpret_cast<unsigned long long>(address);
        std::FILE* maps = std::fopen("/proc/self/maps", "r");
        char line[512];
        std::string perms;
        while (maps && std::fgets(line, sizeof(line), maps))
        {
            unsigned long long begin = 0, end = 0;
            char p[8] = {};
            // Tests containment because the kernel may merge neighbouring mappings, so the page
            // need not start its line. The end is exclusive, and %7s leaves room for the
            // terminator in p.
            if (std::sscanf(line, "%llx-%llx %7s", &begin, &end, p) == 3 && target >= begin && target < end)
            {
                // Drops the fourth character, the private or shared flag.
                perms.assign(p, 3);
                break;
            }
        }
        if (maps)
            std::fclose(maps);
        return perms;
    }
}

TEST(PlatformPosixTest, ProtectionIsRestoredToWhatItWas)
{
    const std::size_t page = 0x1000;
    void* code = ::mmap(nullptr, page, PROT_READ | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(code, MAP_FAILED);
    EXPECT_EQ(PermissionsOf(code), "r-x");

    std::uint32_t previous = 0;
    // Two bytes are requested, but protection applies to whole pages.
    ASSERT_TRUE(Platform::Protect(code, 2, Platform::Protection::ReadWriteExecute, &previous));
    EXPECT_EQ(PermissionsOf(code), "rwx");
    // Would fault if the page were still read-execute.
    std::memset(code, 0x90, 2);
    ASSERT_TRUE(Platform::RestoreProtection(code, 2, previous));
    EXPECT_EQ(PermissionsOf(code), "r-x");
    EXPECT_EQ(static_cast<unsigned char*>(code)[1], 0x90);
    ::munmap(code, page);
}
