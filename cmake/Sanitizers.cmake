# Checked native builds. LORVANE_SANITIZE names the sanitizers every target of
# the build is compiled and linked with ("address,undefined" or "thread");
# LORVANE_FUZZ adds the libFuzzer targets of fuzz/ and instruments every
# library for them (clang only). tools/test configures build/asan with both
# and build/tsan with the thread sanitizer, beside the plain build/native.

set(LORVANE_SANITIZE "" CACHE STRING "Sanitizers for every native target, e.g. address,undefined or thread")
option(LORVANE_FUZZ "Build the libFuzzer targets of fuzz/ (needs clang)" OFF)
option(LORVANE_BENCHMARKS "Build the benchmarks of bench/ (when Google Benchmark is found)" ON)

if(WIN32 AND (LORVANE_SANITIZE OR LORVANE_FUZZ))
    message(FATAL_ERROR "LORVANE_SANITIZE and LORVANE_FUZZ are for the native build")
endif()

if(LORVANE_SANITIZE)
    # A finding ends the program, so that a test with one fails.
    add_compile_options(-fsanitize=${LORVANE_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=${LORVANE_SANITIZE})
endif()

if(LORVANE_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "LORVANE_FUZZ needs clang (configure with -DCMAKE_CXX_COMPILER=clang++-14)")
    endif()
    # Coverage feedback from every library; the fuzz targets link the
    # fuzzer's own main.
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()
