# Front door: every target calls cmake / ctest.
JOBS ?= $(shell nproc)
BUILD ?= build

.PHONY: build test demo bench asan fuzz windows clean deps

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD) -j$(JOBS)

deps:
	bash scripts/deps.sh

test: deps build
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS) --timeout 900

asan: deps
	cmake -S . -B build-asan -DRD_SANITIZE=ON -DRD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug >/dev/null
	cmake --build build-asan -j$(JOBS)
	cd build-asan && RD_SANITIZED=1 ctest --output-on-failure -j$(JOBS) --timeout 900 -LE slow

demo: deps build
	bash scripts/demo.sh

bench: deps build
	bash scripts/bench.sh

fuzz: deps
	bash scripts/fuzz.sh $(FUZZ_SECONDS)

clean:
	rm -rf build build-asan build-fuzz build-win
