# Quillet: make run | make test | make bench
SHELL := /bin/bash
JOBS ?= $(shell nproc)
XVFB := xvfb-run -a -s "-screen 0 1280x1024x24"
SANITIZER_ENV := ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
                 LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp \
                 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
                 TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$(CURDIR)/tests/tsan.supp"

.PHONY: all deps build run demo demo-bridge install deb test-package install-plugins test test-asan test-tsan test-repeat bench fuzz format format-check clean \
        windows-deps windows test-windows demo-windows
FUZZ_SECONDS ?= 60
FUZZERS := csv_fuzz transform_fuzz format_fuzz width_fuzz json_fuzz

all: build

deps:
	@bash scripts/install-deps.sh

build/release/build.ninja: CMakeLists.txt | deps
	cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLET_BUILD_TESTS=OFF -DQUILLET_BUILD_BENCH=ON

# The app and the tools end up in build/bin (the release tree's bin folder).
build: deps build/release/build.ninja
	cmake --build build/release -j $(JOBS)
	ln -sfn release/bin build/bin

run: build
	./build/bin/Quillet

# The main job end to end on any machine: replay examples/demo.mid into a local
# receiver. Builds only the tools it runs; its files stay in build/demo.
DEMO_TARGETS := quillet-replay quillet-check quillet-receiver

demo: deps build/release/build.ninja
	cmake --build build/release -j $(JOBS) --target $(DEMO_TARGETS)
	ln -sfn release/bin build/bin
	bash scripts/demo.sh

# quillet-bridge fed raw MIDI bytes from a named pipe, posting to a local receiver.
demo-bridge: deps build/release/build.ninja
	cmake --build build/release -j $(JOBS) --target quillet-bridge quillet-receiver
	ln -sfn release/bin build/bin
	bash scripts/demo-bridge.sh

# make install: the app as "quillet", the tools, man pages, the desktop entry,
# bash completion, the bridge's unit and the examples under PREFIX (DESTDIR is
# honoured). make deb: the same files as build/package/quillet_<version>_amd64.deb.
PREFIX ?= /usr/local
RELEASE_PROGRAMS := Quillet_Standalone Quillet_VST3 Quillet_LV2 quillet-replay quillet-check quillet-bridge quillet-receiver \
                    quillet_package_files

install: deps build/release/build.ninja
	@bash scripts/install-package-deps.sh
	cmake --build build/release -j $(JOBS) --target $(RELEASE_PROGRAMS)
	cmake --install build/release --prefix $(PREFIX)

deb: deps build/release/build.ninja
	@bash scripts/install-package-deps.sh
	cmake --build build/release -j $(JOBS) --target $(RELEASE_PROGRAMS)
	rm -rf build/package && cd build/release && cpack -G DEB
	rm -rf build/package/_CPack_Packages
	lintian --fail-on error build/package/quillet_*_amd64.deb

# The VST3 and LV2 plug-ins for this user's DAWs: ~/.vst3/Quillet.vst3 and ~/.lv2/Quillet.lv2.
install-plugins: deps build/release/build.ninja
	cmake --build build/release -j $(JOBS) --target Quillet_VST3 Quillet_LV2
	mkdir -p ~/.vst3 ~/.lv2
	rm -rf ~/.vst3/Quillet.vst3 ~/.lv2/Quillet.lv2
	cp -r build/release/Quillet_artefacts/Release/VST3/Quillet.vst3 ~/.vst3/
	cp -r build/release/Quillet_artefacts/Release/LV2/Quillet.lv2 ~/.lv2/
	@echo "Quillet: ~/.vst3/Quillet.vst3 and ~/.lv2/Quillet.lv2"

# Installs the package on this machine, runs what it installed, and purges it.
test-package: deb
	bash tests/package/PackageTest.sh build/package/quillet_*_amd64.deb

build/asan/build.ninja: CMakeLists.txt | deps
	cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUILLET_SANITIZERS=address,undefined

build/tsan/build.ninja: CMakeLists.txt | deps
	cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUILLET_SANITIZERS=thread

# The sources in the JUCE house style (.clang-format): format rewrites them,
# format-check fails on any file that format would change.
FORMAT := clang-format-14
FORMAT_FILES = $(shell git ls-files '*.cpp' '*.h')

format: deps
	$(FORMAT) -i $(FORMAT_FILES)

format-check: deps
	$(FORMAT) --dry-run --Werror $(FORMAT_FILES)

# The formatting check, every test under AddressSanitizer and
# UndefinedBehaviorSanitizer, then the concurrency tests under ThreadSanitizer.
# Windows and boxes need a display: Xvfb.
test: deps format-check test-asan test-tsan

test-asan: build/asan/build.ninja
	cmake --build build/asan -j $(JOBS)
	cd build/asan && $(SANITIZER_ENV) $(XVFB) ctest --output-on-failure --no-tests=error -j $(JOBS)

test-tsan: build/tsan/build.ninja
	cmake --build build/tsan -j $(JOBS) --target quillet_concurrency_tests
	cd build/tsan && $(SANITIZER_ENV) $(XVFB) ctest --output-on-failure --no-tests=error -L concurrency

# The whole suite N times in a row with two jobs, as CI runs it; stops at the
# first failing run. For checking that no test depends on another's timing.
N ?= 20
test-repeat: deps build/asan/build.ninja build/tsan/build.ninja
	cmake --build build/asan -j $(JOBS)
	cmake --build build/tsan -j $(JOBS) --target quillet_concurrency_tests
	for i in $$(seq $(N)); do \
	    echo "=== test-repeat: run $$i of $(N)"; \
	    (cd build/asan && $(SANITIZER_ENV) $(XVFB) ctest --output-on-failure --no-tests=error -j 2) \
	        && (cd build/tsan && $(SANITIZER_ENV) $(XVFB) ctest --output-on-failure --no-tests=error -j 2 -L concurrency) \
	        || { echo "=== test-repeat: run $$i of $(N) failed"; exit 1; }; \
	done; \
	echo "=== test-repeat: $(N) of $(N) runs passed"

bench: build
	taskset -c 0 ./build/release/bin/quillet_bench
	taskset -c 0 ./build/release/bin/quillet_post_bench

build/fuzz/build.ninja: CMakeLists.txt | deps
	CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DQUILLET_SANITIZERS=address,undefined -DQUILLET_BUILD_TESTS=OFF -DQUILLET_BUILD_FUZZ=ON

# Each fuzzer runs for FUZZ_SECONDS from the seeds in fuzz/corpus; findings land in build/fuzz/findings.
fuzz: deps build/fuzz/build.ninja
	cmake --build build/fuzz -j $(JOBS) --target $(FUZZERS)
	mkdir -p build/fuzz/findings
	for f in $(FUZZERS); do \
	    name=$${f%_fuzz}; mkdir -p build/fuzz/corpus/$$name; \
	    ASAN_OPTIONS=detect_leaks=1 ./build/fuzz/bin/$$f build/fuzz/corpus/$$name fuzz/corpus/$$name \
	        -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
	        -artifact_prefix=build/fuzz/findings/$$name- -print_final_stats=1 || exit 1; \
	done

clean:
	rm -rf build

# Windows: cross-built here with MinGW-w64, run under Wine (a prefix of its own in
# build/, with a home of its own, so nothing touches the user's files).
WINDOWS_ENV := WINEPREFIX=$(CURDIR)/build/windows-wine WINEDEBUG=-all HOME=$(CURDIR)/build/windows-home \
               WINEDLLOVERRIDES="mscoree,mshtml=;winealsa.drv=d"
WINDOWS_CMAKE := cmake -S . -G Ninja -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64-x86_64.cmake \
                 -DCMAKE_BUILD_TYPE=Release -DJUCE_DIR=/usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5

# JUCE's VST3 build calls Windows' attrib; on Linux a stand-in that does nothing.
WINDOWS_BUILD := PATH=$(CURDIR)/cmake/windows-shims:$$PATH cmake --build

windows-deps:
	@bash scripts/windows-deps.sh

build/windows/build.ninja: CMakeLists.txt | windows-deps
	$(WINDOWS_CMAKE) -B build/windows -DQUILLET_BUILD_TESTS=OFF

# Quillet.exe and the tools, fully static, the zip a Windows user unpacks and the
# installer: build/windows/Quillet-windows-x64.zip and build/windows/Quillet-<version>-x64.msi.
windows: windows-deps build/windows/build.ninja
	$(WINDOWS_BUILD) build/windows -j $(JOBS) --target Quillet_Standalone Quillet_VST3 quillet-replay quillet-check quillet-bridge
	bash scripts/package-windows.sh

build/windows-tests/build.ninja: CMakeLists.txt | windows-deps
	$(WINDOWS_CMAKE) -B build/windows-tests -DQUILLET_BUILD_TESTS=ON

# The Windows unit tests, the posting test, the tools, the app start and the
# installer (packed from this build, and as version 0.9.0 for the upgrade), under
# Wine and Xvfb. A persistent wineserver keeps Wine's helper processes off the
# tests' output; the posting tests post to the Linux receiver.
test-windows: windows-deps build/release/build.ninja build/windows-tests/build.ninja
	cmake --build build/release -j $(JOBS) --target quillet-receiver
	$(WINDOWS_BUILD) build/windows-tests -j $(JOBS)
	bash scripts/package-windows.sh build/windows-tests
	QUILLET_MSI_VERSION=0.9.0 bash scripts/package-windows.sh build/windows-tests
	mkdir -p build/windows-home
	$(WINDOWS_ENV) $(XVFB) bash scripts/run-windows-tests.sh build/windows-tests

# The example end to end on Windows: quillet-replay.exe under Wine plays
# examples/demo.mid into the Linux receiver.
demo-windows: windows build
	mkdir -p build/windows-home
	$(WINDOWS_ENV) $(XVFB) bash scripts/demo.sh build/windows/bin/quillet-replay.exe
