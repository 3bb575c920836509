# Quillet: make run | make test | make bench
SHELL := /bin/bash
JOBS ?= $(shell nproc)
XVFB := xvfb-run -a -s "-screen 0 1280x1024x24"
SANITIZER_ENV := ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
                 LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp \
                 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
                 TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$(CURDIR)/tests/tsan.supp"

.PHONY: all deps build run test test-asan test-tsan bench clean

all: build

deps:
	@bash scripts/install-deps.sh

build/release/build.ninja: CMakeLists.txt
	cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLET_BUILD_TESTS=OFF -DQUILLET_BUILD_BENCH=ON

build: deps build/release/build.ninja
	cmake --build build/release -j $(JOBS)

run: build
	./build/release/bin/Quillet

build/asan/build.ninja: CMakeLists.txt
	cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUILLET_SANITIZERS=address,undefined

build/tsan/build.ninja: CMakeLists.txt
	cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUILLET_SANITIZERS=thread

# Every test under AddressSanitizer and UndefinedBehaviorSanitizer, then the
# concurrency tests under ThreadSanitizer. Windows and boxes need a display: Xvfb.
test: deps test-asan test-tsan

test-asan: build/asan/build.ninja
	cmake --build build/asan -j $(JOBS)
	cd build/asan && $(SANITIZER_ENV) $(XVFB) ctest --output-on-failure --no-tests=error -j $(JOBS)

test-tsan: build/tsan/build.ninja
	cmake --build build/tsan -j $(JOBS) --target quillet_concurrency_tests
	cd build/tsan && $(SANITIZER_ENV) $(XVFB) ctest --output-on-failure --no-tests=error -L concurrency

bench: build
	./build/release/bin/quillet_bench

clean:
	rm -rf build
