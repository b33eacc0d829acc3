# One library target per folder: every .cpp of the folder (not of its test tree)
# belongs to it, so adding a source file needs no edit here. EXCLUDE names
# subfolders or files that belong to other targets (a program's entry, say).
function(quil_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(sub IN LISTS ARG_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${sub}(/|$)")
  endforeach()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# One GoogleTest executable per library: every .cpp under tests/<folder>/.
function(quil_tests name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  # The shared test support under tests/common/, included as "tests/common/...".
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(${name} PRIVATE
    QUIL_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
    QUIL_SHARED_DATA_DIR="${PROJECT_SOURCE_DIR}/../shared/data"
    QUIL_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  # One test per executable: a process per test case costs more in sanitizer
  # start-up than the cases themselves; gtest's own output names any failure.
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "LC_ALL=C.UTF-8")
endfunction()
