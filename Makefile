# Front door: every target calls cmake / ctest.
JOBS ?= $(shell nproc)
BUILD ?= build

.PHONY: build programs test demo bench asan fuzz windows windows-test clean deps format-check format

# The plain Linux build (and so `make test` and CI) treats every compiler warning as an error;
# RD_WERROR=OFF on the command line lets a build with a warning through while it is being mended.
# The sanitizer, fuzz and Windows builds keep warnings as warnings: their instrumentation and
# other compilers warn where the plain build is clean.
RD_WERROR ?= ON

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRD_WERROR=$(RD_WERROR) >/dev/null
	cmake --build $(BUILD) -j$(JOBS)

# Only the four programs (the link, the register simulator, the sample database, the checks):
# what the demo runs, without the tests and benchmarks that `make build` and `make test` add.
programs: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRD_WERROR=$(RD_WERROR) >/dev/null
	cmake --build $(BUILD) -j$(JOBS) --target rd5471 kortodrv-sim rd5471-sampledb rd5471-dbcheck

deps:
	bash scripts/deps.sh

test: deps build
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS) --timeout 900

# The slow tests (label `slow`: end-to-end, crash, load, write-fault sweeps) run in `make test`
# only; under the sanitizers they would take many times their plain time.
asan: deps
	cmake -S . -B build-asan -DRD_SANITIZE=ON -DRD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug >/dev/null
	cmake --build build-asan -j$(JOBS)
	cd build-asan && RD_SANITIZED=1 ctest --output-on-failure -j$(JOBS) --timeout 900 -LE slow

# Every tracked C++ file as clang-format writes it (.clang-format); `make format` rewrites them.
format-check:
	git ls-files -z '*.cc' '*.h' | xargs -0 clang-format --dry-run -Werror

format:
	git ls-files -z '*.cc' '*.h' | xargs -0 clang-format -i

demo: programs
	bash scripts/demo.sh

bench: deps build
	bash scripts/bench.sh

fuzz: deps
	bash scripts/fuzz.sh $(FUZZ_SECONDS)

# Windows programs cross-built with mingw-w64 into build-win/ (not part of CI or the Linux build).
windows:
	bash scripts/deps-windows.sh
	cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
	  -DCMAKE_BUILD_TYPE=Release -DRD_TESTS=OFF -DRD_BENCH=OFF >/dev/null
	cmake --build build-win -j$(JOBS) --target rd5471 kortodrv-sim rd5471-sampledb rd5471-dbcheck

# The Windows build's tests run under wine (installed by scripts/deps-windows.sh with RD_WINE=1),
# and the sample database of each build checked by the other (the Linux tools come from $(BUILD)).
windows-test:
	RD_WINE=1 bash scripts/deps-windows.sh
	bash scripts/deps.sh
	cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
	  -DCMAKE_BUILD_TYPE=Release -DRD_TESTS=ON -DRD_BENCH=OFF >/dev/null
	cmake --build build-win -j$(JOBS)
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD) -j$(JOBS) --target rd5471-sampledb rd5471-dbcheck \
	  test_stations
	bash scripts/wine-test.sh build-win $(BUILD)

clean:
	rm -rf build build-asan build-fuzz build-win
