option(QUIL_UNITY_BUILD "Compile the sources of each library and test program in batches" OFF)
# A batch parses the headers its sources share once, and compiles once the
# inline functions and templates they all use (the standard library's above
# all): most of a clean build's time, so a target's sources go in as few
# batches as keep a batch's memory and time within reach of a busy machine.
set(QUIL_UNITY_MAX_BATCH 24 CACHE STRING "The most sources compiled together in one batch")
function(quil_unity name)
  if(QUIL_UNITY_BUILD)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON)
    # A source compiled inside a batch is not its unit's main file, so GCC
    # takes its own anonymous-namespace types for a header's.
    target_compile_options(${name} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
    # The batches are sized once the folder has given the target all its
    # sources (generated ones are added after the target is made).
    cmake_language(EVAL CODE "cmake_language(DEFER CALL quil_unity_batches [[${name}]])")
  endif()
endfunction()

# Batches of one size, the fewest that keep to QUIL_UNITY_MAX_BATCH: 26
# sources compile as two batches of 13, not as 24 and 2.
function(quil_unity_batches name)
  get_target_property(srcs ${name} SOURCES)
  list(FILTER srcs INCLUDE REGEX "\\.(cpp|cxx|cc)$")
  list(LENGTH srcs count)
  math(EXPR batches "(${count} + ${QUIL_UNITY_MAX_BATCH} - 1) / ${QUIL_UNITY_MAX_BATCH}")
  if(batches LESS 1)
    set(batches 1)
  endif()
  math(EXPR size "(${count} + ${batches} - 1) / ${batches}")
  set_target_properties(${name} PROPERTIES UNITY_BUILD_BATCH_SIZE ${size})
endfunction()

# Sources of the current folder compiled each on its own even in a batched
# build, for the few that cannot share a unit with their neighbours.
function(quil_unity_apart)
  set_source_files_properties(${ARGN} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# A target of the current folder whose sources see either the user
# interface's declarations or the report model's, never both (the two share
# names: the mouse buttons): UI names the sources that see the interface, and
# each side is compiled in a batch of its own.
function(quil_unity_sides target)
  cmake_parse_arguments(ARG "" "" "UI" ${ARGN})
  if(NOT QUIL_UNITY_BUILD)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD_MODE GROUP)
  get_target_property(srcs ${target} SOURCES)
  foreach(src IN LISTS srcs)
    get_filename_component(file ${src} NAME)
    if(file IN_LIST ARG_UI)
      set_source_files_properties(${src} PROPERTIES UNITY_GROUP ui)
    else()
      set_source_files_properties(${src} PROPERTIES UNITY_GROUP other)
    endif()
  endforeach()
endfunction()

# One library target per folder: the .cpp files of the folder itself. A
# subfolder is a target of its own (or, for detail/, private headers only), so
# a new subfolder never slips silently into its parent. EXCLUDE names files of
# the folder that belong to other targets (a program's entry, say).
#
# PUBLIC lists what the folder's headers include; PRIVATE what only its .cpp
# files do. Every target also answers to quil::<name>.
function(quil_library name)
  cmake_parse_arguments(ARG "" "" "PUBLIC;PRIVATE;EXCLUDE" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(file IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM srcs ${CMAKE_CURRENT_SOURCE_DIR}/${file})
  endforeach()
  add_library(${name} STATIC ${srcs})
  add_library(quil::${name} ALIAS ${name})
  quil_unity(${name})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
endfunction()

# The public data the library uses (schema packages, service addresses,
# municipalities), kept in the repository; the tests' own data, samples and
# certificates among it, lives in tests/data.
set(QUIL_DATA_DIR "${PROJECT_SOURCE_DIR}/data")

# One GoogleTest executable per library: the .cpp files of tests/<folder>/.
function(quil_tests name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${srcs})
  quil_unity(${name})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  # The shared test support under tests/common/, included as "tests/common/...".
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
  target_compile_definitions(${name} PRIVATE
    QUIL_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
    QUIL_DATA_DIR="${QUIL_DATA_DIR}"
    QUIL_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  # One test per executable: a process per test case costs more in sanitizer
  # start-up than the cases themselves; gtest's own output names any failure.
  # Suites whose name ends in "Child" run only in a child process that one of
  # the program's tests starts with a filter of its own.
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1 --gtest_filter=-*Child.*)
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "LC_ALL=C.UTF-8")
endfunction()

# Compiles files of SOURCE_DIR into TARGET as byte arrays (cmake/EmbedFiles.cmake):
#   quil_embed_files(target NAME <generated file name> SOURCE_DIR <folder>
#                    HEADER <header declaring the functions> NAMESPACE <ns>
#                    ENTRIES <function> <file> ...)
function(quil_embed_files target)
  cmake_parse_arguments(ARG "" "NAME;SOURCE_DIR;HEADER;NAMESPACE" "ENTRIES" ${ARGN})
  set(output ${CMAKE_CURRENT_BINARY_DIR}/generated/${ARG_NAME}.cpp)
  set(files)
  list(LENGTH ARG_ENTRIES count)
  math(EXPR last "${count} - 1")
  foreach(i RANGE 1 ${last} 2)
    list(GET ARG_ENTRIES ${i} file)
    list(APPEND files ${ARG_SOURCE_DIR}/${file})
  endforeach()
  # "|" between entries: a ";" would split the command line.
  string(REPLACE ";" "|" entries "${ARG_ENTRIES}")
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${ARG_SOURCE_DIR} -DOUTPUT=${output} -DHEADER=${ARG_HEADER}
            -DNAMESPACE=${ARG_NAMESPACE} "-DENTRIES=${entries}" -P ${PROJECT_SOURCE_DIR}/cmake/EmbedFiles.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/cmake/EmbedFiles.cmake ${files}
    COMMENT "Embedding ${ARG_NAME}"
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
endfunction()
