# The two commands of the README, plus a few conveniences.
SHELL := /bin/bash
JOBS ?= $(shell nproc)

.PHONY: run test check build deps bench asan package format lint clean screenshots windows test-windows \
	package-windows bench-windows

deps:
	@scripts/install-deps

build: deps
	@cmake --preset release >/dev/null
	@cmake --build --preset release -j $(JOBS)

run: build
	build/bin/pwbatch

# The whole suite, in the release build and again under the sanitizers.
test: build asan
	@ctest --preset release -j $(JOBS)

# The quick loop: the release build, its unit suites and the source checks
# (the CTest labels unit and lint; docs/TESTING.md gives the other loops).
check: build
	@ctest --preset release -L '^(unit|lint)$$' -j $(JOBS)

bench: build
	@scripts/run-bench

# Pictures of every state of the program, in build/screenshots.
screenshots: build
	@scripts/screenshots

asan: deps
	@cmake --preset asan >/dev/null
	@cmake --build --preset asan -j $(JOBS)
	@ctest --preset asan -j $(JOBS)

# pwbatch.exe and the Qt Test suites for 64-bit Windows, in build/windows, with
# the toolkit for Windows that scripts/windows-toolchain unpacks from
# $PWBATCH_WINDOWS_PREBUILT or, without one, builds from Debian's sources.
windows:
	@scripts/install-deps --windows
	@scripts/windows-toolchain -j $(JOBS)
	@cmake --preset windows >/dev/null
	@cmake --build --preset windows -j $(JOBS)

# The Qt Test suites of the Windows build, each under Wine (tests/wine-run),
# and the program's resources read back from pwbatch.exe.
test-windows: windows
	@ctest --preset windows -j $(JOBS)

# The Debian package, in build/package/.
package: deps
	@JOBS=$(JOBS) scripts/build-package

# The benchmark programs of the windows build, each under Wine.
bench-windows: windows
	@scripts/run-bench --windows

# The .zip for 64-bit Windows, build/package/pwbatch-<version>-windows-x64.zip:
# the windows build's install rules (windows-zip/), stripped and packed.
package-windows: windows
	@scripts/package-windows

format:
	@git ls-files -co --exclude-standard '*.cpp' '*.h' | xargs -r clang-format -i

# The source checks the suite runs (lint.format, lint.python, lint.shell), alone.
lint:
	@scripts/lint

clean:
	rm -rf build
