# make run      builds the programs (no tests) and starts zorvix
# make test     builds everything with sanitizers and runs the whole test suite
# make package  builds the Debian package with dpkg-buildpackage and checks it with lintian
JOBS ?= $(shell nproc)

.PHONY: deps test-deps package-deps run test format-check screenshots build release package fuzz-smoke windows-test bench clean

# What building and running the programs needs; the tests and the package need more.
deps:
	@sh scripts/deps.sh

test-deps:
	@sh scripts/deps.sh test

package-deps:
	@sh scripts/deps.sh package

release: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS)

build: release

run: release
	./build/release/bin/zorvix

test: test-deps format-check
	cmake --preset dev
	cmake --build --preset dev -j $(JOBS)
	JOBS=$(JOBS) sh scripts/test-halves.sh

# Every C++ file of ours as .clang-format has it; clang-format -i on a file mends it.
format-check: test-deps
	@find codec platform controls notes compression installer shell tests bench fuzz scripts \
		-name '*.cpp' -o -name '*.h' -o -name '*.inc' | sort | xargs clang-format --dry-run -Werror
	@echo "clang-format: clean"

# The pictures of the README, grabbed from the real windows by the tests into docs/ (a test run
# alone writes them into the build tree).
SCREENSHOT_TESTS = test_frmMain|test_accessibility|test_openfile|test_fles|test_frmAbout|test_frmError|test_notes_e2e|test_packwindows|test_frmSplash
screenshots: test-deps
	cmake --preset dev
	cmake --build --preset dev -j $(JOBS)
	ZORVIX_SCREENSHOTS=$(CURDIR)/docs ctest --preset dev -j $(JOBS) -R '^($(SCREENSHOT_TESTS))$$'

# The .deb and its -dbgsym in build/deb, built by dpkg-buildpackage from a copy of this tree and
# checked by lintian. JOBS builds at once.
package: package-deps
	JOBS=$(JOBS) sh packaging/deb.sh . build/deb
	sh packaging/lintian-check.sh build/deb/zorvix_*.changes

fuzz-smoke: test-deps
	@if [ -f fuzz/CMakeLists.txt ]; then \
		cmake --preset fuzz && cmake --build --preset fuzz -j $(JOBS) --target fuzz_targets && JOBS=$(JOBS) sh fuzz/smoke.sh build/fuzz; \
	fi

# Both programs and their tests cross-built for Windows (mingw-w64) and run under wine.
windows-test: test-deps
	JOBS=$(JOBS) sh scripts/windows-test.sh build/dev/bin/zorvix

bench:
	@sh scripts/deps.sh libbenchmark-dev zstd
	cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DZORVIX_BENCH=ON
	cmake --build build/bench -j $(JOBS)

clean:
	rm -rf build
