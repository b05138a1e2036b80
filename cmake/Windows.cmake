# Windows build: the plug-in DLL, the Windows test programs and the fixtures
# they load. Test programs run under Wine through the cross-compiling emulator.

# ---- the plug-in ----
file(GLOB PLUGIN_WIN_SOURCES CONFIGURE_DEPENDS src/plugin/win/*.cpp)
configure_file(src/plugin/win/LorvaneAE.rc.in "${LORVANE_GENERATED_INCLUDE}/LorvaneAE.rc" @ONLY)
add_library(LorvaneAE SHARED ${PLUGIN_WIN_SOURCES} "${LORVANE_GENERATED_INCLUDE}/LorvaneAE.rc")
set_target_properties(LorvaneAE PROPERTIES PREFIX "" OUTPUT_NAME LorvaneAE)
target_link_libraries(LorvaneAE PRIVATE lorvane_core)
target_compile_options(LorvaneAE PRIVATE -Wall -Wextra)
if(LORVANE_PDB)
    # The clang toolchain (cmake/mingw-w64-clang.cmake): LorvaneAE.pdb beside
    # the DLL, which names it without the build's folder.
    target_link_options(LorvaneAE PRIVATE "-Wl,--pdb=$<TARGET_FILE_DIR:LorvaneAE>/LorvaneAE.pdb"
        "-Wl,-Xlink=-pdbaltpath:%_PDB%")
endif()

# ---- Windows tests ----
file(GLOB WINDOWS_TEST_SOURCES CONFIGURE_DEPENDS tests/windows/*.cpp)
# Portable tests that run patched machine code also run here, under the
# Windows loader, memory protection and calling convention.
list(APPEND WINDOWS_TEST_SOURCES tests/native/DetourTest.cpp)
# The stand-in game's window, swap chain and input devices, for the editor
# sessions that run the editor layer itself against them.
set(STANDIN_WINDOW_SOURCES tools/standin/GameWindow.cpp tools/standin/GameWindowRender.cpp
    tools/standin/GameWindowInput.cpp tools/standin/GameWindowDetours.cpp)
list(APPEND WINDOWS_TEST_SOURCES ${STANDIN_WINDOW_SOURCES} tools/standin/Scenario.cpp)
add_executable(lorvane_windows_tests ${WINDOWS_TEST_SOURCES})
target_include_directories(lorvane_windows_tests PRIVATE tools/standin)
# As for the stand-in: of dinput8 and dxguid only their data is linked.
target_link_libraries(lorvane_windows_tests PRIVATE lorvane_model lorvane_stb gtest gmock dinput8 dxguid)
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

# The Windows test program runs as several ctest entries, one per group of
# GoogleTest cases, each in a Wine prefix and on a virtual X display of its own
# (tools/wine-group): the groups share no wineserver, desktop, focus or plug-in
# log, so that they run side by side. A group is "name|filter|cores"; the last entry,
# windows_tests_rest, runs every case no group names, so that a new or renamed
# suite never goes unrun. Groups are balanced by their run times (each about a
# minute under Wine): the editor sessions in four, the stand-in's long play
# alone, the rest of the plays with the window tests. The third field is the
# cores a group keeps busy (ctest's PROCESSORS, so that `ctest -jN` with N
# cores never runs more than they hold): measured alone on two cores, every
# group used 0.5 to 0.65 of a core (it mostly waits on frames and on Wine)
# but the long play, which presents its 27,640 frames unpaced and used 1.25.
set(LORVANE_WINDOWS_TEST_GROUPS
    "editor_fonts|StandInEditorTest.FontSizesPastTheCeilingOrNotANumberKeepTheGameGoing:EditorOverlayTest.*:EditorInternalTest.PresentHookRunsOnTheRenderThreadAndFramesGoOn|1"
    "editor_sessions|StandInEditorTest.*|1"
    "editor_window|EditorWindowTest.*:EditorInternalTest.*|1"
    "editor_standin|EditorStandInTest.*:EditorInputTest.*:EditorDirtyLoaderTest.*|1"
    "play_long|StandInPlayTest.NothingAccumulatesOverLongSituations|2"
    "play|StandInPlayTest.*:StandInWindowTest.*|1")
set(named "")
foreach(group ${LORVANE_WINDOWS_TEST_GROUPS})
    string(REPLACE "|" ";" parts "${group}")
    list(GET parts 0 name)
    list(GET parts 1 filter)
    list(GET parts 2 cores)
    # A case named by an earlier group runs there only.
    set(run "${filter}")
    if(named)
        set(run "${filter}-${named}")
    endif()
    list(APPEND LORVANE_WINDOWS_TEST_ENTRIES "${name}|${run}|${cores}")
    if(named)
        set(named "${named}:${filter}")
    else()
        set(named "${filter}")
    endif()
endforeach()
list(APPEND LORVANE_WINDOWS_TEST_ENTRIES "rest|-${named}|1")
foreach(entry ${LORVANE_WINDOWS_TEST_ENTRIES})
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 name)
    list(GET parts 1 filter)
    list(GET parts 2 cores)
    add_test(NAME windows_tests_${name}
        COMMAND "${CMAKE_SOURCE_DIR}/tools/wine-group" $<TARGET_FILE:lorvane_windows_tests> "--gtest_filter=${filter}")
    set_tests_properties(windows_tests_${name} PROPERTIES
        WORKING_DIRECTORY "$<TARGET_FILE_DIR:lorvane_windows_tests>"
        ENVIRONMENT "LORVANE_SOURCE_DIR=${CMAKE_SOURCE_DIR};WINEPREFIX=${CMAKE_BINARY_DIR}/wine/${name};LORVANE_WINE_TEMPLATE=${CMAKE_SOURCE_DIR}/build/wineprefix"
        LABELS windows
        PROCESSORS ${cores}
        TIMEOUT 600
        FIXTURES_REQUIRED unix_link)
endforeach()
# A Unix symbolic link beside the test program, made afresh for every run: a
# settings file deployed as one (by a mod manager on Linux) is what Wine shows
# as a plain file.
add_test(NAME windows_unix_link_fixture
    COMMAND sh -c "rm -rf link-fixture && mkdir -p link-fixture/store && ln -s store/LorvaneAE.ini link-fixture/LorvaneAE.ini"
    WORKING_DIRECTORY "$<TARGET_FILE_DIR:lorvane_windows_tests>")
set_tests_properties(windows_unix_link_fixture PROPERTIES FIXTURES_SETUP unix_link)

# ---- the stand-in game ----
# Its code section is the synthetic game image's planted code, generated by a
# Windows program of the model run under Wine, placed at the game's offsets
# from the image base; the game's variables live in an uninitialised section.
enable_language(ASM)
add_executable(make_game_image tools/standin/MakeGameImage.cpp tools/standin/GameCode.cpp
    tools/standin/GameCodeBuilder.cpp)
target_link_libraries(make_game_image PRIVATE lorvane_model)

function(lorvane_standin target image_args)
    set(bin "${CMAKE_BINARY_DIR}/${target}-code.bin")
    add_custom_command(OUTPUT "${bin}"
        COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:make_game_image> "${bin}" ${image_args}
        DEPENDS make_game_image
        COMMENT "Planting the game image for ${target}")
    add_custom_target(${target}_image DEPENDS "${bin}")
    set(asm "${CMAKE_BINARY_DIR}/${target}-image.S")
    configure_file(${CMAKE_SOURCE_DIR}/tools/standin/GameImage.S "${asm}" COPYONLY)
    set_source_files_properties("${asm}" PROPERTIES
        COMPILE_DEFINITIONS "GAME_IMAGE_BIN=\"${bin}\""
        OBJECT_DEPENDS "${bin}")
    add_executable(${target} tools/standin/StandIn.cpp tools/standin/Play.cpp tools/standin/PlayWorld.cpp
        tools/standin/PlayTrace.cpp tools/standin/FramePacer.cpp tools/standin/Scenario.cpp
        tools/standin/Picture.cpp tools/standin/FigureScene.cpp
        ${STANDIN_WINDOW_SOURCES} "${asm}" tools/standin/StandIn.rc)
    add_dependencies(${target} ${target}_image)
    # d3d11, dxgi and dinput8 are loaded at run time from the system folder;
    # of dinput8 and dxguid only their data (device formats, GUIDs) is linked.
    target_link_libraries(${target} PRIVATE lorvane_model lorvane_stb dinput8 dxguid)
    target_link_options(${target} PRIVATE
        -Wl,--image-base=0x140000000
        -Wl,--section-start=.game=0x140001000
        -Wl,--section-start=.gvars=0x142000000
        -Wl,-Ttext=0x145000000)
    if(LORVANE_PDB)
        # lld cannot place sections at chosen addresses; GNU ld links it.
        target_link_options(${target} PRIVATE -fuse-ld=bfd)
    endif()
endfunction()

lorvane_standin(SkyrimSE "")
# The same game with one eager signature broken: the plug-in must refuse it.
lorvane_standin(SkyrimSE_NoPlayerVar "--damage;PlayerVar")
add_dependencies(lorvane_windows_tests SkyrimSE SkyrimSE_NoPlayerVar)
target_compile_definitions(lorvane_windows_tests PRIVATE
    LORVANE_STANDIN_EXE="$<TARGET_FILE_NAME:SkyrimSE>"
    LORVANE_STANDIN_DAMAGED_EXE="$<TARGET_FILE_NAME:SkyrimSE_NoPlayerVar>")
