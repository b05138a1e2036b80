// What the fuzz targets share: a scratch folder of the process's own, file
// helpers, and the check that names a broken property and aborts, so that
// libFuzzer keeps the input that broke it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace Fuzz
{
    // A folder made once per process under $TMPDIR (else /tmp), removed at
    // a normal exit (kept after a failure, beside the input); ends in '/'.
    inline const std::string& ScratchFolder()
    {
        static const std::string folder = [] {
            const char* base = std::getenv("TMPDIR");
            std::string pattern = std::string(base && *base ? base : "/tmp") + "/lorvane-fuzz-XXXXXX";
            if (!::mkdtemp(pattern.data()))
            {
                std::perror("mkdtemp");
                std::abort();
            }
            return pattern + "/";
        }();
        static const bool cleanup = [] {
            return std::atexit([] {
                std::error_code ignored;
                std::filesystem::remove_all(folder, ignored);
            }) == 0;
        }();
        static_cast<void>(cleanup);
        return folder;
    }

    inline void WriteFile(const std::string& path, const std::string& bytes)
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out)
        {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            std::abort();
        }
    }

    inline std::string ReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    [[noreturn]] inline void Fail(const char* property, const std::string& detail)
    {
        std::fprintf(stderr, "\nproperty broken: %s\n%s\n", property, detail.c_str());
        std::fflush(stderr);
        std::abort();
    }

    // Text for a failure message: printable ASCII as is, anything else \xNN.
    inline std::string Show(const std::string& text, std::size_t limit = 400)
    {
        std::string out;
        for (std::size_t i = 0; i < text.size() && i < limit; ++i)
        {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            if (c >= 0x20 && c < 0x7F && c != '\\')
                out += static_cast<char>(c);
            else
            {
                char hex[8];
                std::snprintf(hex, sizeof(hex), "\\x%02X", c);
                out += hex;
            }
        }
        if (text.size() > limit)
            out += "...";
        return out;
    }
}

#define FUZZ_CHECK(condition, detail)                   \
    do                                                  \
    {                                                   \
        if (!(condition))                               \
            ::Fuzz::Fail(#condition, (detail));         \
    } while (0)
