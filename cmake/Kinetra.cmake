# Build helpers shared by every component.
#
# The build tree's "suite" folder is laid out like an installed suite: programs and shared
# libraries at its top, plug-ins in "UdDev", "UdTrans" and "Velmo", locale folders beside them.
# Everything in it finds its libraries relative to itself, so the folder can be moved.

set(KNT_SUITE_DIR ${CMAKE_BINARY_DIR}/suite)
set(KNT_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})
# What a locale resource library's source includes (its export definitions).
set(KNT_RESOURCE_INCLUDE_DIR ${CMAKE_SOURCE_DIR}/locale/include)
set(KNT_TEST_DIR ${CMAKE_BINARY_DIR}/tests)
set(KNT_INSTALL_DIR lib/kinetra)
# The locales the suite ships: one folder each beside the programs.
set(KNT_LOCALES en_us de_de fr_fr)

add_library(knt_warnings INTERFACE)
target_compile_options(knt_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Wnon-virtual-dtor
  -Wold-style-cast -Wcast-align -Wnull-dereference -Wformat=2 -Wimplicit-fallthrough)

if(KNT_FUZZ)
  # Instrument everything for coverage; only the fuzz targets link the fuzzer's main.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
elseif(KNT_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# knt_suite_target(target [SUBDIR dir]): put a program or library into the suite tree.
function(knt_suite_target target)
  cmake_parse_arguments(ARG "" "SUBDIR" "" ${ARGN})
  set(dir ${KNT_SUITE_DIR})
  set(rpath "$ORIGIN")
  set(install_dir ${KNT_INSTALL_DIR})
  if(ARG_SUBDIR)
    set(dir ${KNT_SUITE_DIR}/${ARG_SUBDIR})
    set(rpath "$ORIGIN/..")
    set(install_dir ${KNT_INSTALL_DIR}/${ARG_SUBDIR})
  endif()
  set_target_properties(${target} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${dir}
    LIBRARY_OUTPUT_DIRECTORY ${dir}
    BUILD_WITH_INSTALL_RPATH ON
    INSTALL_RPATH "${rpath}")
  target_link_libraries(${target} PRIVATE knt_warnings)
  install(TARGETS ${target} RUNTIME DESTINATION ${install_dir} LIBRARY DESTINATION ${install_dir})
  get_target_property(type ${target} TYPE)
  if(NOT type STREQUAL "EXECUTABLE")
    # The linker drops the C library from a library that calls it only through others; Debian
    # wants every library to name it (lintian's library-not-linked-against-libc).
    target_link_options(${target} PRIVATE "LINKER:--push-state,--no-as-needed,-lc,--pop-state")
  endif()
  # The target "suite" builds these and nothing else (scripts/run.sh).
  set_property(GLOBAL APPEND PROPERTY KNT_SUITE_TARGETS ${target})
endfunction()

# knt_shared_library(name SOURCES...): a library other suite parts link at load time,
# named as on disk ("regstore" -> "regstore.so").
function(knt_shared_library name)
  add_library(${name} SHARED ${ARGN})
  set_target_properties(${name} PROPERTIES PREFIX "" CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  knt_suite_target(${name})
endfunction()

# knt_plugin(name SUBDIR dir SOURCES...): a library the suite loads by name at run time.
function(knt_plugin name)
  cmake_parse_arguments(ARG "" "SUBDIR" "SOURCES" ${ARGN})
  add_library(${name} MODULE ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES PREFIX "" CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  if(ARG_SUBDIR)
    knt_suite_target(${name} SUBDIR ${ARG_SUBDIR})
  else()
    knt_suite_target(${name})
  endif()
endfunction()

# knt_program(name SOURCES...)
function(knt_program name)
  add_executable(${name} ${ARGN})
  knt_suite_target(${name})
endfunction()

# knt_test(name SOURCES files... LIBS libs... [LABELS labels...])
# Label "unit" marks tests that need no display and run again under the sanitizers;
# "e2e" runs real programs; "gui" needs a display (the test starts its own Xvfb).
function(knt_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(KNT_FUZZ)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main knt_warnings)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KNT_TEST_DIR})
  if(NOT ARG_LABELS)
    set(ARG_LABELS unit)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "KNT_SUITE_DIR=${KNT_SUITE_DIR}")
endfunction()

# knt_fuzzer(name SOURCES files... LIBS libs... [SEEDS dir] [OPTIONS flags...]): built only in
# the fuzzing configuration; SEEDS is a folder of starting inputs kept in the source tree,
# OPTIONS are libFuzzer flags scripts/test.sh passes after its defaults (input size, memory).
function(knt_fuzzer name)
  cmake_parse_arguments(ARG "" "SEEDS" "SOURCES;LIBS;OPTIONS" ${ARGN})
  if(NOT KNT_FUZZ)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  if(ARG_SEEDS)
    file(WRITE ${CMAKE_BINARY_DIR}/fuzz-seeds/${name} ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_SEEDS})
  endif()
  if(ARG_OPTIONS)
    list(JOIN ARG_OPTIONS " " options)
    file(WRITE ${CMAKE_BINARY_DIR}/fuzz-options/${name} "${options}\n")
  endif()
endfunction()

# knt_benchmark(name SOURCES files... LIBS libs...)
function(knt_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT KNT_BENCH OR KNT_FUZZ OR KNT_SANITIZE)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main knt_warnings)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# knt_locale_resources(PROGRAM name TEXTS file [FORMS dir] [HELP file]): a program's locale
# resources, one library "<locale>/<name>.so" per locale with its numbered texts (TEXTS, a
# source defining them) and its numbered forms, menus and icons (the files "<number>.ui",
# ".menu", ".xpm" of FORMS, the same in every locale), and its help page "<locale>/<name>.htm"
# (HELP). In TEXTS and HELP, "<locale>" stands for the locale's folder name; a locale without a
# texts file is left out, and the program falls back to another (English at the end). The
# libraries are targets "<name>_<locale>", built with target "<name>_resources".
function(knt_locale_resources)
  cmake_parse_arguments(ARG "" "PROGRAM;TEXTS;FORMS;HELP" "" ${ARGN})
  if(NOT ARG_PROGRAM OR NOT ARG_TEXTS)
    message(FATAL_ERROR "knt_locale_resources: PROGRAM and TEXTS are required")
  endif()
  set(forms_source "")
  if(ARG_FORMS)
    file(GLOB forms CONFIGURE_DEPENDS ${ARG_FORMS}/*.ui ${ARG_FORMS}/*.menu ${ARG_FORMS}/*.xpm)
    set(forms_source ${CMAKE_CURRENT_BINARY_DIR}/${ARG_PROGRAM}_forms.cpp)
    set(embed ${KNT_CMAKE_DIR}/embed_forms.cmake)
    add_custom_command(OUTPUT ${forms_source}
      COMMAND ${CMAKE_COMMAND} -DFORMS_DIR=${ARG_FORMS} -DOUTPUT=${forms_source} -P ${embed}
      DEPENDS ${forms} ${embed} VERBATIM)
  endif()
  add_custom_target(${ARG_PROGRAM}_resources)
  set(shipped "")
  foreach(locale IN LISTS KNT_LOCALES)
    string(REPLACE "<locale>" ${locale} texts ${ARG_TEXTS})
    if(NOT EXISTS ${texts})
      continue()
    endif()
    list(APPEND shipped ${locale})
    set(library ${ARG_PROGRAM}_${locale})
    knt_plugin(${library} SUBDIR ${locale} SOURCES ${texts} ${forms_source})
    set_target_properties(${library} PROPERTIES OUTPUT_NAME ${ARG_PROGRAM})
    target_include_directories(${library} PRIVATE ${KNT_RESOURCE_INCLUDE_DIR})
    add_dependencies(${ARG_PROGRAM}_resources ${library})
    if(ARG_HELP)
      string(REPLACE "<locale>" ${locale} help ${ARG_HELP})
      configure_file(${help} ${KNT_SUITE_DIR}/${locale}/${ARG_PROGRAM}.htm COPYONLY)
      install(FILES ${help} DESTINATION ${KNT_INSTALL_DIR}/${locale}
        RENAME ${ARG_PROGRAM}.htm)
    endif()
  endforeach()
  if(NOT shipped)
    message(FATAL_ERROR "knt_locale_resources(${ARG_PROGRAM}): no texts file for any locale")
  endif()
endfunction()
