# The plug-in's layers (src/LAYERS, bottom up), one static library each:
# lorvane_<layer>, built from src/<layer>/*.cpp and linking the layer below
# it. A layer without sources yet is an interface library with the same
# place in the chain. lorvane_core is the whole stack, for the plug-in DLL,
# the tests, the model host and the tools.
#
# The platform and editor layers take their win/ or posix/ side by the target
# system (the editor's posix/ side only says that no editor runs there); the
# plug-in layer's win/ folder (the DLL's entry point and exports) belongs to
# the DLL alone (cmake/Windows.cmake).

file(STRINGS "${CMAKE_SOURCE_DIR}/src/LAYERS" LORVANE_LAYER_LINES REGEX "^[a-z]")
set(LORVANE_LAYERS "")
foreach(line ${LORVANE_LAYER_LINES})
    string(REGEX MATCH "^[a-z]+" layer "${line}")
    list(APPEND LORVANE_LAYERS "${layer}")
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/src/LAYERS")

# What the C++ code needs of the project's version.
set(LORVANE_NAME "LorvaneAE")
set(LORVANE_DISPLAY_NAME "Lorvane AE")
set(LORVANE_GENERATED_INCLUDE "${CMAKE_BINARY_DIR}/generated")
configure_file(src/base/Version.h.in "${LORVANE_GENERATED_INCLUDE}/base/Version.h" @ONLY)
# ... and what the scripts need (tools/package names the zip after it).
file(WRITE "${CMAKE_BINARY_DIR}/lorvane-version.txt" "${PROJECT_VERSION}\n")

set(below "")
foreach(layer ${LORVANE_LAYERS})
    file(GLOB sources CONFIGURE_DEPENDS src/${layer}/*.cpp)
    if(layer STREQUAL "platform" OR layer STREQUAL "editor")
        if(WIN32)
            file(GLOB side CONFIGURE_DEPENDS src/${layer}/win/*.cpp)
        else()
            file(GLOB side CONFIGURE_DEPENDS src/${layer}/posix/*.cpp)
        endif()
        list(APPEND sources ${side})
    endif()

    set(target lorvane_${layer})
    if(sources)
        add_library(${target} STATIC ${sources})
        target_compile_options(${target} PRIVATE -Wall -Wextra)
        set(scope PUBLIC)
    else()
        add_library(${target} INTERFACE)
        set(scope INTERFACE)
    endif()
    if(below)
        target_link_libraries(${target} ${scope} ${below})
    else()
        target_include_directories(${target} ${scope} src "${LORVANE_GENERATED_INCLUDE}")
    endif()
    set(below ${target})
endforeach()

# What single layers need from outside.
target_link_libraries(lorvane_hook PUBLIC lorvane_zydis)
target_link_libraries(lorvane_wiring PUBLIC lorvane_xbyak)
target_link_libraries(lorvane_editor PUBLIC lorvane_imgui)
if(WIN32)
    target_compile_definitions(lorvane_platform PUBLIC WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)
    target_link_libraries(lorvane_platform PUBLIC version psapi shell32 user32 kernel32)
    # Direct3D 11, DXGI, DirectInput 8, subclassing (comctl32) and the frame
    # extension (dwmapi) are loaded at run time from the system folder.
    target_compile_definitions(lorvane_editor PUBLIC DIRECTINPUT_VERSION=0x0800)
else()
    target_link_libraries(lorvane_platform PUBLIC pthread)
endif()

add_library(lorvane_core INTERFACE)
target_link_libraries(lorvane_core INTERFACE ${below})
