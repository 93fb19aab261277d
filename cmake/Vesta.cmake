# Shared helpers for defining tests, fuzzers and Python 2.7 extensions.
#
# In the 'thread' sanitizer build only tests marked TSAN are defined; they are
# built by the target vesta_tsan and run with 'ctest -L tsan'.
#
# In the box build (VESTA_BOX_BUILD, cmake/aarch64-linux-gnu.cmake) no test is
# defined: the PC build tests the box's binaries under qemu-user. There the
# deliverables link the C++ runtime statically and export only their entry
# point (vesta_box_link).

if(NOT VESTA_BOX_BUILD)
  find_package(GTest REQUIRED)
  find_program(VESTA_PYTHON2 python2.7 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
  set(VESTA_PY2_INCLUDE /usr/include/python2.7)
else()
  set(VESTA_PY2_INCLUDE ${CMAKE_SYSROOT}/usr/include/python2.7)
endif()
set(VESTA_PY2_SITE ${PROJECT_SOURCE_DIR}/.deps/py2)
find_program(VESTA_NM nm REQUIRED)

add_custom_target(vesta_tsan)

# Environment for a process that loads sanitizer-built shared objects into an
# uninstrumented host program (python2.7).
set(VESTA_PRELOAD_ENV "")
if(VESTA_SANITIZE STREQUAL "address")
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    execute_process(COMMAND ${CMAKE_CXX_COMPILER}
                    -print-file-name=libclang_rt.asan-x86_64.so
                    OUTPUT_VARIABLE _asan_rt OUTPUT_STRIP_TRAILING_WHITESPACE)
  else()
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so
                    OUTPUT_VARIABLE _asan_rt OUTPUT_STRIP_TRAILING_WHITESPACE)
  endif()
  set(VESTA_PRELOAD_ENV "LD_PRELOAD=${_asan_rt}"
      "ASAN_OPTIONS=detect_leaks=0:abort_on_error=0"
      "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
endif()
set(VESTA_TEST_ENV "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")

# vesta_gtest(<name> SOURCES ... [LIBS ...] [LABELS ...] [TSAN])
function(vesta_gtest name)
  cmake_parse_arguments(A "TSAN" "" "SOURCES;LIBS;LABELS" ${ARGN})
  if(VESTA_BOX_BUILD OR (VESTA_SANITIZE STREQUAL "thread" AND NOT A_TSAN))
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest_main
                        GTest::gmock Threads::Threads)
  set(labels ${A_LABELS})
  if(A_TSAN)
    list(APPEND labels tsan)
    add_dependencies(vesta_tsan ${name})
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS "${labels}"
                       ENVIRONMENT "${VESTA_TEST_ENV}")
endfunction()

# vesta_fuzz(<name> SOURCES ... [LIBS ...] [SECONDS n] [ARGS ...])
# A libFuzzer target (needs clang), run for a bounded time under the 'fuzz'
# label. Skipped in the thread build and with other compilers.
function(vesta_fuzz name)
  cmake_parse_arguments(A "" "SECONDS" "SOURCES;LIBS;ARGS" ${ARGN})
  if(VESTA_BOX_BUILD OR VESTA_SANITIZE STREQUAL "thread"
     OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    return()
  endif()
  if(NOT A_SECONDS)
    set(A_SECONDS 30)
  endif()
  add_executable(${name} ${A_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  add_test(NAME ${name}
           COMMAND ${name} -max_total_time=${A_SECONDS} -rss_limit_mb=2048
                   ${A_ARGS})
  set_tests_properties(${name} PROPERTIES LABELS fuzz
                       ENVIRONMENT "${VESTA_TEST_ENV}")
endfunction()

# vesta_box_link(<target> [EXPORT symbol...])
# In the box build: libstdc++ and libgcc linked statically (the box's C++
# runtime is unknown, and a plugin's must never meet the framework's), hidden
# visibility, and a version script that keeps only the given symbols in the
# dynamic symbol table. Nothing in the PC build.
function(vesta_box_link target)
  cmake_parse_arguments(A "" "" "EXPORT" ${ARGN})
  if(NOT VESTA_BOX_BUILD)
    return()
  endif()
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}.map)
  if(A_EXPORT)
    list(JOIN A_EXPORT "; " names)
    file(WRITE ${script} "{\n  global: ${names};\n  local: *;\n};\n")
  else()
    file(WRITE ${script} "{\n  local: *;\n};\n")
  endif()
  set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden
                        C_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
                        LINK_DEPENDS ${script})
  target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc
                      -Wl,--version-script=${script})
endfunction()

# vesta_py2_extension(<target> MODULE <module name> SOURCES ... [LIBS ...])
# A Python 2.7 extension module <module name>.so. Adds a unit test that its
# dynamic symbols reference nothing of PyUnicode*, so that one binary loads in
# both the narrow- and the wide-unicode builds of Python 2.7.
function(vesta_py2_extension target)
  cmake_parse_arguments(A "" "MODULE" "SOURCES;LIBS" ${ARGN})
  add_library(${target} MODULE ${A_SOURCES})
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${A_MODULE}
                        CXX_VISIBILITY_PRESET hidden)
  target_include_directories(${target} SYSTEM PRIVATE ${VESTA_PY2_INCLUDE})
  target_link_libraries(${target} PRIVATE ${A_LIBS})
  vesta_box_link(${target} EXPORT init${A_MODULE})
  if(NOT VESTA_BOX_BUILD AND NOT VESTA_SANITIZE STREQUAL "thread")
    add_test(NAME ${target}_no_unicode
             COMMAND ${CMAKE_COMMAND} -DNM=${VESTA_NM}
                     -DFILE=$<TARGET_FILE:${target}>
                     -P ${PROJECT_SOURCE_DIR}/cmake/CheckNoUnicode.cmake)
    set_tests_properties(${target}_no_unicode PROPERTIES LABELS unit)
  endif()
endfunction()

# vesta_py2_test(<name> COMMAND <args...> [LABELS ...] [ENV ...]
#                [WORKING_DIRECTORY dir])
# Runs a command (usually python2.7 with a unittest file) with the project's
# Python 2.7 site directory on PYTHONPATH, the build's imaging core for the
# stand-in's Image module (VESTA_IMAGING_SO) and, in the address build, the
# sanitizer runtime preloaded.
function(vesta_py2_test name)
  cmake_parse_arguments(A "" "WORKING_DIRECTORY" "COMMAND;LABELS;ENV" ${ARGN})
  if(VESTA_BOX_BUILD OR VESTA_SANITIZE STREQUAL "thread")
    return()
  endif()
  if(NOT A_WORKING_DIRECTORY)
    set(A_WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  add_test(NAME ${name} COMMAND ${A_COMMAND}
           WORKING_DIRECTORY ${A_WORKING_DIRECTORY})
  set_tests_properties(${name} PROPERTIES LABELS "${A_LABELS}"
    ENVIRONMENT "VESTA_PY2_SITE=${VESTA_PY2_SITE};PYTHONDONTWRITEBYTECODE=1;VESTA_IMAGING_SO=$<TARGET_FILE:imaging_module>;${VESTA_PRELOAD_ENV};${A_ENV}")
endfunction()

# vesta_translations(<extension target> DOMAIN <name> LANGUAGES ... DEST <dir>)
# Compiles locale/<lang>/LC_MESSAGES/<name>.po of the current source folder
# into the build tree's locale/ (laid out as in the plugin folder, so tests
# find it there), installs each .mo under <dir>/locale and builds them
# before the extension.
find_program(VESTA_MSGFMT msgfmt REQUIRED)
function(vesta_translations target)
  cmake_parse_arguments(A "" "DOMAIN;DEST" "LANGUAGES" ${ARGN})
  set(mo_files "")
  foreach(lang ${A_LANGUAGES})
    set(dir locale/${lang}/LC_MESSAGES)
    set(po ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/${A_DOMAIN}.po)
    set(mo ${CMAKE_CURRENT_BINARY_DIR}/${dir}/${A_DOMAIN}.mo)
    add_custom_command(OUTPUT ${mo}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/${dir}
      COMMAND ${VESTA_MSGFMT} --check -o ${mo} ${po}
      DEPENDS ${po} VERBATIM)
    list(APPEND mo_files ${mo})
    install(FILES ${mo} DESTINATION ${A_DEST}/${dir})
  endforeach()
  add_custom_target(${target}_locale ALL DEPENDS ${mo_files})
  add_dependencies(${target} ${target}_locale)
endfunction()

find_package(Threads REQUIRED)

# The box's binaries under test. VESTA_BOX_DIR is the folder holding the box
# build (arm64/), the staged image (image/) and the feed (feed/), as
# 'make image' leaves them in build/; when it is set, the PC build defines
# tests of label arm64 that run them under qemu-user (scripts/run-arm64).
set(VESTA_BOX_DIR "" CACHE PATH
    "folder with the box build (arm64/), image (image/) and feed (feed/)")
set(VESTA_ARM64_TESTS OFF)
if(VESTA_BOX_DIR AND NOT VESTA_BOX_BUILD AND NOT VESTA_SANITIZE STREQUAL "thread")
  set(VESTA_ARM64_TESTS ON)
  set(VESTA_RUN_ARM64 ${PROJECT_SOURCE_DIR}/scripts/run-arm64)
endif()

# vesta_arm64_py2_test(<name> SCRIPT <test.py> [ENV ...])
# Runs a Python 2 test file with the box's python2.7 under qemu-user, with
# the project's Python 2.7 site on the path and the box build's imaging core
# for the stand-in's Image module. No sanitizer runtime is
# preloaded: the program is arm64.
function(vesta_arm64_py2_test name)
  cmake_parse_arguments(A "" "SCRIPT" "ENV" ${ARGN})
  if(NOT VESTA_ARM64_TESTS)
    return()
  endif()
  add_test(NAME ${name} COMMAND ${VESTA_RUN_ARM64} python2.7 ${A_SCRIPT}
           WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set_tests_properties(${name} PROPERTIES LABELS arm64
    ENVIRONMENT "VESTA_PY2_SITE=${VESTA_PY2_SITE};PYTHONDONTWRITEBYTECODE=1;VESTA_IMAGING_SO=${VESTA_BOX_DIR}/arm64/standins/imaging/_imaging.so;${A_ENV}")
endfunction()

# vesta_arm64_no_unicode(<name> FILE <arm64 extension module>)
function(vesta_arm64_no_unicode name)
  cmake_parse_arguments(A "" "FILE" "" ${ARGN})
  if(NOT VESTA_ARM64_TESTS)
    return()
  endif()
  add_test(NAME ${name}
           COMMAND ${CMAKE_COMMAND} -DNM=${VESTA_NM} -DFILE=${A_FILE}
                   -P ${PROJECT_SOURCE_DIR}/cmake/CheckNoUnicode.cmake)
  set_tests_properties(${name} PROPERTIES LABELS arm64)
endfunction()
