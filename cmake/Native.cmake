# Native Linux build: the portable core with its GoogleTest tests and benchmarks.
include(GoogleTest)

file(GLOB NATIVE_TEST_SOURCES CONFIGURE_DEPENDS tests/native/*.cpp)
add_executable(lorvane_native_tests ${NATIVE_TEST_SOURCES})
target_link_libraries(lorvane_native_tests PRIVATE lorvane_model GTest::gtest GTest::gmock GTest::gtest_main)
target_compile_definitions(lorvane_native_tests PRIVATE
    LORVANE_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
gtest_discover_tests(lorvane_native_tests DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "LORVANE_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
include(cmake/PeFixtures.cmake)

if(benchmark_FOUND)
    file(GLOB BENCH_SOURCES CONFIGURE_DEPENDS bench/*.cpp)
    foreach(src ${BENCH_SOURCES})
        get_filename_component(name ${src} NAME_WE)
        add_executable(${name} ${src})
        target_link_libraries(${name} PRIVATE lorvane_model benchmark::benchmark)
    endforeach()
endif()
