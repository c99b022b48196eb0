# make run   builds zorvix and starts it
# make test  builds everything with sanitizers and runs the whole test suite
JOBS ?= $(shell nproc)

.PHONY: deps run test format-check screenshots build release package fuzz-smoke windows-test bench clean

deps:
	@sh scripts/deps.sh

release: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS)

build: release

run: release
	./build/release/bin/zorvix

test: deps format-check
	cmake --preset dev
	cmake --build --preset dev -j $(JOBS)
	ctest --preset dev -j $(JOBS)
	$(MAKE) fuzz-smoke
	$(MAKE) windows-test

# Every C++ file of ours as .clang-format has it; clang-format -i on a file mends it.
format-check: deps
	@find codec platform controls notes compression installer shell tests bench fuzz \
		-name '*.cpp' -o -name '*.h' -o -name '*.inc' | sort | xargs clang-format --dry-run -Werror
	@echo "clang-format: clean"

# The pictures of the README, grabbed from the real windows by the tests into docs/ (a test run
# alone writes them into the build tree).
SCREENSHOT_TESTS = test_frmMain|test_accessibility|test_openfile|test_fles|test_frmAbout|test_frmError|test_notes_e2e|test_packwindows|test_frmSplash
screenshots: deps
	cmake --preset dev
	cmake --build --preset dev -j $(JOBS)
	ZORVIX_SCREENSHOTS=$(CURDIR)/docs ctest --preset dev -j $(JOBS) -R '^($(SCREENSHOT_TESTS))$$'

# The .deb and the .tar.gz of the program, in build/release; lintian checks the .deb.
package: release
	cd build/release && cpack
	sh packaging/lintian-check.sh build/release/zorvix_*.deb

fuzz-smoke: deps
	@if [ -f fuzz/CMakeLists.txt ]; then \
		cmake --preset fuzz && cmake --build --preset fuzz -j $(JOBS) --target fuzz_targets && sh fuzz/smoke.sh build/fuzz; \
	fi

# Both programs and their tests cross-built for Windows (mingw-w64) and run under wine.
windows-test: deps
	JOBS=$(JOBS) sh scripts/windows-test.sh build/dev/bin/zorvix

bench:
	@sh scripts/deps.sh libbenchmark-dev zstd
	cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DZORVIX_BENCH=ON
	cmake --build build/bench -j $(JOBS)

clean:
	rm -rf build
