# The third-party notices of the shipped binaries (tools/notices). The links of
# LorvaneAE.dll and lorvane.exe write link maps beside them: lld's link.exe-style
# map names the library of every symbol (its -Map names archive members without
# their archive). tools/notices reads them with ninja's records of the build and
# the link's library folders, which notices.args holds; tools/package assembles
# the release's THIRD-PARTY-NOTICES with it, and the tests below check that a
# file assembled here holds a notice for everything linked.
if(NOT LORVANE_LLD)
    return()
endif()

set(LORVANE_SHIPPED_BINARIES LorvaneAE lorvane)
set(notice_binaries "")
foreach(target ${LORVANE_SHIPPED_BINARIES})
    target_link_options(${target} PRIVATE "-Wl,-Xlink=-map:$<TARGET_FILE_DIR:${target}>/${target}.map")
    string(APPEND notice_binaries "--binary\n$<TARGET_FILE_NAME:${target}>=$<TARGET_FILE_DIR:${target}>/${target}.map\n")
endforeach()
file(GENERATE OUTPUT "${CMAKE_BINARY_DIR}/notices.args" CONTENT
"${notice_binaries}--build
${CMAKE_BINARY_DIR}
--ninja
${CMAKE_MAKE_PROGRAM}
--libdir
${LORVANE_MINGW_GCC_DIR}
--libdir
${CMAKE_FIND_ROOT_PATH}/lib
--deps-dir
${LORVANE_DEPS_DIR}
--source-dir
${CMAKE_SOURCE_DIR}
--version
${PROJECT_VERSION}
")

set(notices "${CMAKE_SOURCE_DIR}/tools/notices")
set(args "@${CMAKE_BINARY_DIR}/notices.args")
# Every library linked and every header-only library compiled in has its
# notice in the assembled file.
add_test(NAME third_party_notices
    COMMAND sh -c "\"$0\" assemble \"$1\" -o THIRD-PARTY-NOTICES && \"$0\" check \"$1\" THIRD-PARTY-NOTICES"
        "${notices}" "${args}")
# A file without one library's notice, or a link of a library that has no
# notice, fails the check.
add_test(NAME third_party_notices_missing_one
    COMMAND sh -c "\"$0\" assemble \"$1\" --without Xbyak -o THIRD-PARTY-NOTICES.without && \"$0\" check \"$1\" THIRD-PARTY-NOTICES.without"
        "${notices}" "${args}")
set_tests_properties(third_party_notices_missing_one PROPERTIES
    PASS_REGULAR_EXPRESSION "no notice for Xbyak \\(in LorvaneAE.dll\\)")
if(TARGET lorvane_windows_tests)
    # The test program links GoogleTest, compiled here from Debian's googletest.
    add_test(NAME third_party_notices_unknown_library
        COMMAND "${notices}" check "${args}"
            --binary "$<TARGET_FILE_NAME:lorvane_windows_tests>=${CMAKE_SOURCE_DIR}/tests/notices/unknown-library.map"
            THIRD-PARTY-NOTICES)
    set_tests_properties(third_party_notices_unknown_library PROPERTIES
        WORKING_DIRECTORY "${CMAKE_BINARY_DIR}" LABELS notices
        PASS_REGULAR_EXPRESSION "lorvane_windows_tests.exe contains code of googletest \\(/usr/src/googletest/.*\\), which has no notice")
endif()
set_tests_properties(third_party_notices third_party_notices_missing_one
    PROPERTIES WORKING_DIRECTORY "${CMAKE_BINARY_DIR}" LABELS notices)
