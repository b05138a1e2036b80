# Cross build for Windows x64 with Debian's clang 14 and lld 14 against the
# MinGW-w64 GCC 12 runtime (posix thread model): the same libraries as
# mingw-w64.cmake, with CodeView debug information, so that the plug-in's
# link writes LorvaneAE.pdb beside the DLL (cmake/Windows.cmake), which
# crash-log tools read to name our functions. GCC cannot write a PDB.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TOOLCHAIN_PREFIX x86_64-w64-mingw32)
set(LORVANE_MINGW_GCC_DIR /usr/lib/gcc/${TOOLCHAIN_PREFIX}/12-posix)
set(CMAKE_C_COMPILER clang-14)
set(CMAKE_CXX_COMPILER clang++-14)
set(CMAKE_ASM_COMPILER clang-14)
set(CMAKE_C_COMPILER_TARGET ${TOOLCHAIN_PREFIX})
set(CMAKE_CXX_COMPILER_TARGET ${TOOLCHAIN_PREFIX})
set(CMAKE_ASM_COMPILER_TARGET ${TOOLCHAIN_PREFIX})
set(CMAKE_RC_COMPILER ${TOOLCHAIN_PREFIX}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${TOOLCHAIN_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tools/wine-run)
# GCC 12's C++ library, which clang does not find on its own under the
# "12-posix" folder name; debug information (in CodeView form, for the PDB) in
# every build type, the release's too.
set(CMAKE_CXX_FLAGS_INIT
    "-isystem ${LORVANE_MINGW_GCC_DIR}/include/c++ -isystem ${LORVANE_MINGW_GCC_DIR}/include/c++/${TOOLCHAIN_PREFIX} -isystem ${LORVANE_MINGW_GCC_DIR}/include/c++/backward -g -gcodeview")
set(CMAKE_C_FLAGS_INIT "-g -gcodeview")
# -pthread: winpthread after the C++ library, as GCC's driver links it.
# (Links see the compile flags too; clang would warn that they go unused.)
set(LORVANE_LINK "-fuse-ld=lld -L${LORVANE_MINGW_GCC_DIR} -static -static-libgcc -static-libstdc++ -pthread -Wno-unused-command-line-argument")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${LORVANE_LINK}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${LORVANE_LINK}")
set(LORVANE_PDB ON)
# lld links: the shipped binaries' link maps name the library of every symbol
# (cmake/Notices.cmake).
set(LORVANE_LLD ON)
