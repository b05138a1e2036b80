# Native Linux build: the portable core with its GoogleTest tests and benchmarks.
include(GoogleTest)

file(GLOB NATIVE_TEST_SOURCES CONFIGURE_DEPENDS tests/native/*.cpp)
# The stand-in game's scenario reader is portable and is tested here too.
# So are its pictures of the player's figure, drawn the way it draws them.
add_executable(lorvane_native_tests ${NATIVE_TEST_SOURCES} tools/standin/Scenario.cpp
    tools/standin/Picture.cpp tools/standin/FigureScene.cpp)
target_include_directories(lorvane_native_tests PRIVATE tools/standin)
target_link_libraries(lorvane_native_tests PRIVATE lorvane_model GTest::gtest GTest::gmock GTest::gtest_main)
# The checkout's folder reaches the tests at run time only (nothing compiled
# in names it, so that a clone elsewhere hits the compiler cache). A case whose
# name ends in _Slow (a 100,000-key upgrade, files of 10 MB) is labelled slow
# and the rest quick: `tools/test quick` runs the quick ones, the full run all.
gtest_discover_tests(lorvane_native_tests DISCOVERY_TIMEOUT 60 TEST_FILTER "-*_Slow"
    PROPERTIES ENVIRONMENT "LORVANE_SOURCE_DIR=${CMAKE_SOURCE_DIR}" LABELS quick)
gtest_discover_tests(lorvane_native_tests DISCOVERY_TIMEOUT 60 TEST_FILTER "*_Slow"
    PROPERTIES ENVIRONMENT "LORVANE_SOURCE_DIR=${CMAKE_SOURCE_DIR}" LABELS slow)
include(cmake/PeFixtures.cmake)

if(benchmark_FOUND AND LORVANE_BENCHMARKS)
    file(GLOB BENCH_SOURCES CONFIGURE_DEPENDS bench/*.cpp)
    foreach(src ${BENCH_SOURCES})
        get_filename_component(name ${src} NAME_WE)
        add_executable(${name} ${src})
        target_link_libraries(${name} PRIVATE lorvane_model benchmark::benchmark)
    endforeach()
endif()

# The layer order of src/LAYERS, held over every #include under src/, and the
# check itself on small trees.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME layers_include_order COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/check-layers ${CMAKE_SOURCE_DIR})
add_test(NAME layers_check_itself COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/layers/test_check_layers.py)
set_tests_properties(layers_include_order layers_check_itself PROPERTIES LABELS quick)

# The documents' links: none broken in the tree, and the copy the release
# ships (tools/package) carries what they link; and the check itself.
file(GLOB LORVANE_DOCS CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR} docs/*.md)
add_test(NAME docs_links COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/doc-links check
    ${CMAKE_SOURCE_DIR} README.md CHANGELOG.md ${LORVANE_DOCS})
add_test(NAME docs_links_shipped COMMAND sh -c "rm -rf shipped-docs && \"$0\" \"$1\" ship \"$2\" shipped-docs README.md CHANGELOG.md"
    ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/doc-links ${CMAKE_SOURCE_DIR})
add_test(NAME docs_links_check_itself COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/docs/test_doc_links.py)
set_tests_properties(docs_links docs_links_shipped docs_links_check_itself PROPERTIES LABELS quick
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
