# Kestrune: make run | make test | make bench | make fuzz | make package
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all setup configure build run test bench fuzz package clean

all: build

setup:
	@tools/setup.sh

configure: setup
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j$(JOBS)

run: build
	@tools/run-demo.sh $(BUILD)

test: build
	@ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS) --timeout 600

fuzz:
	@KESTRUNE_EXTRA_PACKAGES="clang libclang-rt-14-dev" tools/setup.sh
	@tools/fuzz.sh

# The benchmarks: a release build of its own in build-bench/, then one table
# (bench/README.md says what each figure is).
BENCH_BUILD ?= build-bench
BENCH_TARGETS = kestrune kestrune_standin kestrune_bench_minimal kestrune_bench_startup kestrune_bench_ui kestrune_bench_finder

bench: setup
	@cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DKESTRUNE_BENCH=ON >/dev/null
	@cmake --build $(BENCH_BUILD) -j$(JOBS) --target $(BENCH_TARGETS)
	@bench/run.sh $(BENCH_BUILD)

# The Debian package, into $(BUILD)/ (CPack; see packaging/).
package: build
	@cmake --build $(BUILD) --target package

clean:
	rm -rf $(BUILD) build-*
