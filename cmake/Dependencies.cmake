# Third-party libraries. Natively they come from Debian's -dev packages; for
# Windows the Debian source packages fetched into .deps/ by tools/bootstrap are
# compiled here with MinGW. Nothing of them lives in this repository.

# A folder holding only the third-party header trees MinGW may see, so that the
# cross compiler never reads the host's /usr/include as a whole.
set(LORVANE_STAGED_INCLUDE "${CMAKE_BINARY_DIR}/staged-include")
function(lorvane_stage_headers name source)
    if(NOT EXISTS "${source}")
        message(FATAL_ERROR "${source} is missing; run tools/bootstrap")
    endif()
    file(MAKE_DIRECTORY "${LORVANE_STAGED_INCLUDE}")
    if(NOT EXISTS "${LORVANE_STAGED_INCLUDE}/${name}")
        file(CREATE_LINK "${source}" "${LORVANE_STAGED_INCLUDE}/${name}" SYMBOLIC)
    endif()
endfunction()

function(lorvane_find_source_package var pkg)
    file(GLOB candidates LIST_DIRECTORIES true "${LORVANE_DEPS_DIR}/${pkg}-*")
    set(found "")
    foreach(c ${candidates})
        if(IS_DIRECTORY "${c}")
            set(found "${c}")
        endif()
    endforeach()
    if(found STREQUAL "")
        message(FATAL_ERROR "Debian source package ${pkg} not found in ${LORVANE_DEPS_DIR}; run tools/bootstrap")
    endif()
    set(${var} "${found}" PARENT_SCOPE)
endfunction()

# ---- Xbyak (header only) ----
add_library(lorvane_xbyak INTERFACE)
if(WIN32)
    lorvane_stage_headers(xbyak /usr/include/xbyak)
    target_include_directories(lorvane_xbyak SYSTEM INTERFACE "${LORVANE_STAGED_INCLUDE}")
endif()

# ---- stb (header only: the stand-in game writes PNG screenshots) ----
add_library(lorvane_stb INTERFACE)
if(WIN32)
    lorvane_stage_headers(stb /usr/include/stb)
    target_include_directories(lorvane_stb SYSTEM INTERFACE "${LORVANE_STAGED_INCLUDE}")
endif()

# ---- Zydis decoder ----
if(WIN32)
    lorvane_find_source_package(ZYDIS_SRC zydis)
    lorvane_stage_headers(Zycore /usr/include/Zycore)
    set(ZYDIS_SOURCES
        Decoder.c DecoderData.c MetaInfo.c Mnemonic.c Register.c Segment.c
        SharedData.c String.c Utils.c Zydis.c)
    list(TRANSFORM ZYDIS_SOURCES PREPEND "${ZYDIS_SRC}/src/")
    add_library(lorvane_zydis STATIC ${ZYDIS_SOURCES})
    target_include_directories(lorvane_zydis SYSTEM PUBLIC "${ZYDIS_SRC}/include" "${LORVANE_STAGED_INCLUDE}")
    target_include_directories(lorvane_zydis PRIVATE "${ZYDIS_SRC}/src")
    target_compile_definitions(lorvane_zydis PUBLIC ZYDIS_STATIC_BUILD ZYCORE_STATIC_BUILD ZYDIS_MINIMAL_MODE)
    target_compile_options(lorvane_zydis PRIVATE -w)
else()
    find_library(ZYDIS_LIBRARY Zydis REQUIRED)
    add_library(lorvane_zydis INTERFACE)
    target_link_libraries(lorvane_zydis INTERFACE ${ZYDIS_LIBRARY})
endif()

# ---- Dear ImGui (the editor's menu) ----
# For Windows with its Win32 and Direct3D 11 back ends. Natively the library's
# core alone, for the menu's headless tests and benchmark; there its
# assertions throw (editor/ImGuiConfig.h), so a test sees a broken
# begin/end pairing instead of a library that silently mends it.
lorvane_find_source_package(IMGUI_SRC imgui)
set(IMGUI_CORE_SOURCES
    ${IMGUI_SRC}/imgui.cpp ${IMGUI_SRC}/imgui_draw.cpp ${IMGUI_SRC}/imgui_tables.cpp
    ${IMGUI_SRC}/imgui_widgets.cpp ${IMGUI_SRC}/imgui_demo.cpp ${IMGUI_SRC}/misc/cpp/imgui_stdlib.cpp)
if(WIN32)
    add_library(lorvane_imgui STATIC ${IMGUI_CORE_SOURCES}
        ${IMGUI_SRC}/backends/imgui_impl_win32.cpp ${IMGUI_SRC}/backends/imgui_impl_dx11.cpp)
    # No graphics library is linked: the editor takes Direct3D from the
    # system folder at run time (the shader compiler too, see
    # editor/win/MenuPlatformWin.cpp).
    target_link_libraries(lorvane_imgui PUBLIC dwmapi imm32 gdi32)
else()
    # With the test-engine hooks the library calls (the tests' headless menu
    # reads where each item was drawn).
    add_library(lorvane_imgui STATIC ${IMGUI_CORE_SOURCES} ${CMAKE_SOURCE_DIR}/tests/model/ImGuiTestHooks.cpp)
    target_include_directories(lorvane_imgui PRIVATE ${CMAKE_SOURCE_DIR}/tests/model)
    target_compile_definitions(lorvane_imgui PUBLIC LORVANE_IMGUI_THROWING_ASSERT)
endif()
target_include_directories(lorvane_imgui SYSTEM PUBLIC ${IMGUI_SRC} ${IMGUI_SRC}/backends ${IMGUI_SRC}/misc/cpp)
target_include_directories(lorvane_imgui PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_compile_definitions(lorvane_imgui PUBLIC "IMGUI_USER_CONFIG=\"editor/ImGuiConfig.h\"")
target_compile_options(lorvane_imgui PRIVATE -w)

# ---- GoogleTest ----
if(WIN32)
    set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)
else()
    find_package(GTest REQUIRED)
    find_package(benchmark QUIET)
endif()
