# Native build: the fixture DLLs of tests/windows/fixtures (one per *.rc, each
# linked with Empty.c, plus NoVersion.dll without resources), built with the
# MinGW tools so that the native tests can read real PE32+ files. They are
# stripped and linked at a fixed image base, which the tests check.
# Include this after lorvane_native_tests is defined.

if(NOT TARGET lorvane_native_tests)
    message(FATAL_ERROR "PeFixtures.cmake needs the lorvane_native_tests target; include it after that target")
endif()

find_program(LORVANE_MINGW_WINDRES x86_64-w64-mingw32-windres)
find_program(LORVANE_MINGW_GCC x86_64-w64-mingw32-gcc-posix)
if(NOT LORVANE_MINGW_WINDRES OR NOT LORVANE_MINGW_GCC)
    message(WARNING "MinGW windres or gcc not found: the native tests that read fixture DLLs will be skipped")
    return()
endif()

set(PE_FIXTURE_DIR "${CMAKE_BINARY_DIR}/pe-fixtures")
set(PE_FIXTURE_IMAGE_BASE 0x180000000)
set(PE_FIXTURE_SOURCE_DIR "${CMAKE_SOURCE_DIR}/tests/windows/fixtures")
set(PE_FIXTURE_ANCHOR "${PE_FIXTURE_SOURCE_DIR}/Empty.c")
set(PE_FIXTURE_LINK -shared -s -Wl,--image-base,${PE_FIXTURE_IMAGE_BASE})

file(MAKE_DIRECTORY "${PE_FIXTURE_DIR}")
file(GLOB PE_FIXTURE_RC CONFIGURE_DEPENDS "${PE_FIXTURE_SOURCE_DIR}/*.rc")
set(PE_FIXTURE_OUTPUTS "")
foreach(rc ${PE_FIXTURE_RC})
    get_filename_component(name "${rc}" NAME_WE)
    set(res "${PE_FIXTURE_DIR}/${name}.res.o")
    set(dll "${PE_FIXTURE_DIR}/${name}.dll")
    add_custom_command(OUTPUT "${res}"
        COMMAND "${LORVANE_MINGW_WINDRES}" -O coff -i "${rc}" -o "${res}"
        DEPENDS "${rc}"
        COMMENT "Compiling PE fixture resource ${name}.rc"
        VERBATIM)
    add_custom_command(OUTPUT "${dll}"
        COMMAND "${LORVANE_MINGW_GCC}" ${PE_FIXTURE_LINK} -o "${dll}" "${PE_FIXTURE_ANCHOR}" "${res}"
        DEPENDS "${PE_FIXTURE_ANCHOR}" "${res}"
        COMMENT "Linking PE fixture ${name}.dll"
        VERBATIM)
    list(APPEND PE_FIXTURE_OUTPUTS "${dll}")
endforeach()
add_custom_command(OUTPUT "${PE_FIXTURE_DIR}/NoVersion.dll"
    COMMAND "${LORVANE_MINGW_GCC}" ${PE_FIXTURE_LINK} -o "${PE_FIXTURE_DIR}/NoVersion.dll" "${PE_FIXTURE_ANCHOR}"
    DEPENDS "${PE_FIXTURE_ANCHOR}"
    COMMENT "Linking PE fixture NoVersion.dll"
    VERBATIM)
list(APPEND PE_FIXTURE_OUTPUTS "${PE_FIXTURE_DIR}/NoVersion.dll")

add_custom_target(lorvane_pe_fixtures DEPENDS ${PE_FIXTURE_OUTPUTS})
add_dependencies(lorvane_native_tests lorvane_pe_fixtures)
# The tests find the folder at run time (tests/native/PeFixtures.h): ctest
# starts them in the build folder, which holds pe-fixtures/.
target_compile_definitions(lorvane_native_tests PRIVATE
    LORVANE_PE_FIXTURE_IMAGE_BASE=${PE_FIXTURE_IMAGE_BASE})
