# Windows build: the plug-in DLL, the Windows test programs and the fixtures
# they load. Test programs run under Wine through the cross-compiling emulator.

# ---- the plug-in ----
file(GLOB PLUGIN_WIN_SOURCES CONFIGURE_DEPENDS src/plugin/win/*.cpp)
add_library(LorvaneAE SHARED ${PLUGIN_WIN_SOURCES} src/plugin/win/LorvaneAE.rc)
set_target_properties(LorvaneAE PROPERTIES PREFIX "" OUTPUT_NAME LorvaneAE)
target_link_libraries(LorvaneAE PRIVATE lorvane_core)
target_compile_options(LorvaneAE PRIVATE -Wall -Wextra)

# ---- Windows tests ----
file(GLOB WINDOWS_TEST_SOURCES CONFIGURE_DEPENDS tests/windows/*.cpp)
add_executable(lorvane_windows_tests ${WINDOWS_TEST_SOURCES})
target_link_libraries(lorvane_windows_tests PRIVATE lorvane_model gtest gmock)
target_compile_definitions(lorvane_windows_tests PRIVATE
    LORVANE_PLUGIN_DLL="$<TARGET_FILE_NAME:LorvaneAE>")
add_dependencies(lorvane_windows_tests LorvaneAE)

# Small DLLs carrying chosen version resources (and one carrying none), for the
# version-resource reader and the compatibility checks.
file(GLOB FIXTURE_RC CONFIGURE_DEPENDS tests/windows/fixtures/*.rc)
foreach(rc ${FIXTURE_RC})
    get_filename_component(name ${rc} NAME_WE)
    add_library(fixture_${name} SHARED tests/windows/fixtures/Empty.c ${rc})
    set_target_properties(fixture_${name} PROPERTIES PREFIX "" OUTPUT_NAME ${name})
    add_dependencies(lorvane_windows_tests fixture_${name})
endforeach()
add_library(fixture_NoVersion SHARED tests/windows/fixtures/Empty.c)
set_target_properties(fixture_NoVersion PROPERTIES PREFIX "" OUTPUT_NAME NoVersion)
add_dependencies(lorvane_windows_tests fixture_NoVersion)

add_test(NAME windows_tests COMMAND lorvane_windows_tests)
set_tests_properties(windows_tests PROPERTIES
    WORKING_DIRECTORY "$<TARGET_FILE_DIR:lorvane_windows_tests>"
    ENVIRONMENT "LORVANE_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
    TIMEOUT 600)
