# Toolchain for the box: clang for aarch64-linux-gnu against the sysroot of
# the box's userland (Debian 11 arm64: glibc 2.31, GCC 10's C++ library),
# linked by lld. scripts/arm64-sysroot fetches the sysroot; 'make image' does
# that first.
#
#   cmake -S . -B build/arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
#
# The box build holds the deliverables only; their tests are defined by the
# PC build, which runs the arm64 binaries under qemu-user (scripts/run-arm64).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

get_filename_component(_vesta_top "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
if(DEFINED ENV{ARM64_SYSROOT_DIR})
  set(_vesta_sysroot "$ENV{ARM64_SYSROOT_DIR}/root")
else()
  set(_vesta_sysroot "${_vesta_top}/.deps/arm64-sysroot/root")
endif()
set(VESTA_ARM64_SYSROOT "${_vesta_sysroot}" CACHE PATH "sysroot of the box's userland")
if(NOT EXISTS "${VESTA_ARM64_SYSROOT}/lib/ld-linux-aarch64.so.1")
  message(FATAL_ERROR "no arm64 sysroot at ${VESTA_ARM64_SYSROOT}: run scripts/arm64-sysroot")
endif()

set(CMAKE_SYSROOT "${VESTA_ARM64_SYSROOT}")
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET aarch64-linux-gnu)
set(CMAKE_CXX_COMPILER_TARGET aarch64-linux-gnu)
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT "-fuse-ld=lld")
endforeach()

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR "${_vesta_top}/scripts/run-arm64")
