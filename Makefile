# Front door of the project. The real work is done by CMake, ctest and Kbuild.
#
#   make build   user-space build for this PC (build/release)
#   make image   the box build for aarch64 (build/arm64), the firmware image
#                (build/image) and the opkg feed (build/feed); the stand-ins
#                of the box's own parts and their feed (build/image-standins,
#                build/feed-standins)
#   make run     the main job: the emulated box on the PC build
#                (build/pc-image); in a terminal its UI there
#                and its TV picture in a browser page (address printed);
#                DESKTOP=1280x720 for the smaller desktop
#   make run ARCH=arm64
#                the box in an arm64 virtual machine (QEMU), installed from
#                both feeds, its page served from the guest (address
#                printed); ends when the guest powers off or on Ctrl-C
#   make test    every test: the ThreadSanitizer suite, then the full suite
#                under AddressSanitizer and UndefinedBehaviorSanitizer, with
#                the box's binaries under qemu-user (label arm64). The builds
#                run here; each suite runs in a network namespace with
#                loopback only and fails if it leaves a process running
#                (scripts/sandbox)
#   make format  clang-format the C++ sources

CC := clang
CXX := clang++
JOBS ?= $(shell nproc)
CTEST_ARGS ?=
DESKTOP ?= 1920x1080
ARCH ?= amd64
SANDBOX := scripts/sandbox
CMAKE_CONFIG = cmake -S . -G "Unix Makefiles" -DCMAKE_C_COMPILER=$(CC) \
	-DCMAKE_CXX_COMPILER=$(CXX)

.PHONY: all deps build arm64 image pc-image run test test-tsan test-asan \
	format clean

all: build

deps:
	scripts/install-deps

build:
	$(CMAKE_CONFIG) -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build build/release -j $(JOBS)

arm64:
	scripts/arm64-sysroot >/dev/null
	cmake -S . -G "Unix Makefiles" -B build/arm64 -DCMAKE_BUILD_TYPE=Release \
		-DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
	cmake --build build/arm64 -j $(JOBS)

image: arm64
	scripts/stage-image

pc-image: build
	scripts/stage-image --pc

ifeq ($(ARCH),arm64)
run: image
	emulator/vestabox.py --arch arm64 --serve --desktop $(DESKTOP)
else
run: pc-image
	emulator/vestabox.py --desktop $(DESKTOP)
endif

test-tsan:
	$(CMAKE_CONFIG) -B build/tsan -DCMAKE_BUILD_TYPE=Debug \
		-DVESTA_SANITIZE=thread
	cmake --build build/tsan -j $(JOBS) --target vesta_tsan
	$(SANDBOX) --dir $(CURDIR)/build/tsan -- ctest --test-dir build/tsan \
		-L tsan --output-on-failure -j $(JOBS) --no-tests=ignore $(CTEST_ARGS)

test-asan: image
	$(CMAKE_CONFIG) -B build/asan -DCMAKE_BUILD_TYPE=Debug \
		-DVESTA_SANITIZE=address -DVESTA_BOX_DIR=$(CURDIR)/build
	cmake --build build/asan -j $(JOBS)
	$(SANDBOX) --dir $(CURDIR)/build/asan -- ctest --test-dir build/asan \
		--output-on-failure -j $(JOBS) $(CTEST_ARGS)

# The full suite runs last so that the run ends in its summary line.
test: test-tsan test-asan

format:
	git ls-files '*.cpp' '*.hpp' '*.cc' '*.h' | grep -v -E '^(deliverables/panelmcu|standins/basemod|standins/microcontroller)/' | \
		xargs -r clang-format -i

clean:
	rm -rf build
