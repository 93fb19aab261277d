# Front door of the project. The real work is done by CMake, ctest and Kbuild.
#
#   make build   user-space build (build/release)
#   make image   build everything and stage the firmware image (build/image)
#   make run     the main job: the emulated box; in a terminal its UI there
#                and its TV picture in a browser page (address printed);
#                DESKTOP=1280x720 for the smaller desktop
#   make test    every test: the ThreadSanitizer suite, then the full suite
#                under AddressSanitizer and UndefinedBehaviorSanitizer
#   make format  clang-format the C++ sources

CC := clang
CXX := clang++
JOBS ?= $(shell nproc)
CTEST_ARGS ?=
DESKTOP ?= 1920x1080
CMAKE_CONFIG = cmake -S . -G "Unix Makefiles" -DCMAKE_C_COMPILER=$(CC) \
	-DCMAKE_CXX_COMPILER=$(CXX)

.PHONY: all deps build image run test test-tsan test-asan format clean

all: build

deps:
	scripts/install-deps

build:
	$(CMAKE_CONFIG) -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build build/release -j $(JOBS)

image: build
	scripts/stage-image

run: image
	host/emu/vestabox.py --desktop $(DESKTOP)

test-tsan:
	$(CMAKE_CONFIG) -B build/tsan -DCMAKE_BUILD_TYPE=Debug \
		-DVESTA_SANITIZE=thread
	cmake --build build/tsan -j $(JOBS) --target vesta_tsan
	cd build/tsan && ctest -L tsan --output-on-failure -j $(JOBS) \
		--no-tests=ignore $(CTEST_ARGS)

test-asan:
	$(CMAKE_CONFIG) -B build/asan -DCMAKE_BUILD_TYPE=Debug \
		-DVESTA_SANITIZE=address
	cmake --build build/asan -j $(JOBS)
	cd build/asan && ctest --output-on-failure -j $(JOBS) $(CTEST_ARGS)

# The full suite runs last so that the run ends in its summary line.
test: test-tsan test-asan

format:
	git ls-files '*.cpp' '*.hpp' '*.cc' '*.h' | grep -v -E '^(fp|basemod)/' | \
		xargs -r clang-format -i

clean:
	rm -rf build
