# The two commands of the quick start, and a few more for developers.
MAKEFLAGS += --no-print-directory
JOBS ?= $(shell nproc)
DEMO_DIR ?= demo
FUZZ_SECONDS ?= 60

.PHONY: all deps build test asan tsan platform-libs clang-intsan abi-baseline demo install-check fuzz bench clean docs package package-check \
	build-types

all: build

deps:
	@./scripts/install-deps

build: deps
	@cmake --preset default >/dev/null
	@cmake --build --preset default -j $(JOBS)

test: build
	@ctest --preset default -j $(JOBS)

asan: deps
	@cmake --preset asan >/dev/null
	@cmake --build --preset asan -j $(JOBS)
	@ctest --preset asan -j $(JOBS)

tsan: deps
	@cmake --preset tsan >/dev/null
	@cmake --build --preset tsan -j $(JOBS)
	@ctest --preset tsan -j $(JOBS)

# The whole suite built against Android's own libutils and liblog instead of our stand-ins, and
# the device's property and log paths against libcutils' header (tests/device/).
platform-libs: deps
	@./scripts/install-deps android-libcutils-dev
	@cmake --preset platform-libs >/dev/null
	@cmake --build --preset platform-libs -j $(JOBS)
	@ctest --preset platform-libs -j $(JOBS)

# The suite built with clang and libc++, as a platform tree builds, with the library's code under
# Android's integer-overflow and bounds sanitizers, trapping.
clang-intsan: deps
	@./scripts/install-deps libc++-dev libc++abi-dev
	@cmake --preset clang-intsan >/dev/null
	@cmake --build --preset clang-intsan -j $(JOBS)
	@ctest --preset clang-intsan -j $(JOBS)

# Rewrites abi/ for an interface that grew compatibly or has a new SONAME (see the README).
abi-baseline: build
	@./scripts/abi-check build/default --update

# Builds the libFuzzer targets and runs each for FUZZ_SECONDS; fails on any finding.
fuzz: deps
	@FUZZ_SECONDS=$(FUZZ_SECONDS) JOBS=$(JOBS) ./fuzz/run

# Only what the demo runs: the library and the tools, without tests, module or man pages.
demo:
	@./scripts/install-deps --demo
	@cmake -S . -B build/demo -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARN_BUILD_TESTS=OFF \
		-DTARN_BUILD_PYTHON=OFF -DTARN_MAN_PAGES=OFF >/dev/null
	@cmake --build build/demo -j $(JOBS) --target tarnprobe tarnmake
	@./scripts/demo build/demo $(DEMO_DIR)

# Every build type CMake documents besides the default's (RelWithDebInfo) builds, tests
# included: the optimisers of each see different code and warn differently.
build-types: deps
	@for type in Debug Release MinSizeRel; do \
		echo "build type $$type"; \
		cmake -S . -B build/type-$$type -DCMAKE_BUILD_TYPE=$$type >/dev/null && \
		cmake --build build/type-$$type -j $(JOBS) >/dev/null || exit 1; \
	done

clean:
	rm -rf build $(DEMO_DIR)

# The API reference of the installed interface, from its Doxygen comments; warnings fail it.
docs:
	@./scripts/install-deps doxygen
	@mkdir -p build/docs && doxygen docs/api/Doxyfile
	@echo "docs: build/docs/html/index.html"

# Debian packages of the default build (build/packages/*.deb).
package: build
	@./scripts/install-deps dpkg-dev
	@cd build/default && cpack -B $(CURDIR)/build/packages >/dev/null
	@ls build/packages/*.deb

# The packages built, checked by lintian, unpacked and installed, and a consumer built on them.
package-check: build
	@./scripts/install-deps dpkg-dev lintian
	@./tests/packages/check-packages $(CURDIR)/build/default --install
