# lorvane: the command-line companion (check-ini, upgrade-ini, scan-exe), built
# for Windows as a console program and natively for Linux. Its logic lives in
# the static library lorvane_tool, which the executable and the tests link.
# Include this after the test targets are defined.

file(GLOB LORVANE_TOOL_SOURCES CONFIGURE_DEPENDS tools/lorvane/*.cpp)
list(FILTER LORVANE_TOOL_SOURCES EXCLUDE REGEX "/Main\\.cpp$")
add_library(lorvane_tool STATIC ${LORVANE_TOOL_SOURCES})
target_include_directories(lorvane_tool PUBLIC tools/lorvane)
target_link_libraries(lorvane_tool PUBLIC lorvane_core)
target_compile_options(lorvane_tool PRIVATE -Wall -Wextra)

add_executable(lorvane tools/lorvane/Main.cpp)
target_link_libraries(lorvane PRIVATE lorvane_tool)
target_compile_options(lorvane PRIVATE -Wall -Wextra)

if(TARGET lorvane_native_tests)
    target_link_libraries(lorvane_native_tests PRIVATE lorvane_tool)
endif()

if(TARGET lorvane_windows_tests)
    target_link_libraries(lorvane_windows_tests PRIVATE lorvane_tool)
    add_dependencies(lorvane_windows_tests lorvane)
endif()

# The executable itself (its main and its exit status), beside the in-process
# tests; on the Windows build these run under Wine through the emulator.
add_test(NAME lorvane_help COMMAND lorvane --help)
add_test(NAME lorvane_unknown_command COMMAND lorvane no-such-command)
set_tests_properties(lorvane_unknown_command PROPERTIES WILL_FAIL TRUE)
if(TARGET SkyrimSE AND TARGET SkyrimSE_NoPlayerVar)
    add_test(NAME lorvane_scan_standin
        COMMAND lorvane scan-exe $<TARGET_FILE:SkyrimSE> --ini ${CMAKE_SOURCE_DIR}/dist/LorvaneAE.ini)
    add_test(NAME lorvane_scan_damaged_standin
        COMMAND lorvane scan-exe $<TARGET_FILE:SkyrimSE_NoPlayerVar> --ini ${CMAKE_SOURCE_DIR}/dist/LorvaneAE.ini)
    set_tests_properties(lorvane_scan_damaged_standin PROPERTIES WILL_FAIL TRUE)
endif()
