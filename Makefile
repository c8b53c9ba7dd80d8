# Kestrune: make run | make test | make bench | make fuzz | make package | make windows
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# cmake --build runs make again: without its "Entering directory" lines.
MAKEFLAGS += --no-print-directory

# Each step prints one line and keeps its whole output in a log under
# $(BUILD)/ (tools/step.sh); a failing one shows what went wrong. VERBOSE=1
# shows the whole output as it comes. It is this Makefile's own: CMake's
# makefiles would take it as well and print every compiler command.
STEP = KESTRUNE_VERBOSE=$(VERBOSE) tools/step.sh
unexport VERBOSE
MAKEOVERRIDES := $(filter-out VERBOSE=%,$(MAKEOVERRIDES))
CONFIGURE = cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

.PHONY: all setup configure build run test test-sanitized bench fuzz package windows clean

all: build

# Each target installs what it needs and is missing (tools/setup.sh names the
# sets): make run only what building and running take, make test the test
# tools besides. The set goes down to setup through the targets below.
SETUP = run
test test-sanitized package: SETUP = test
bench: SETUP = bench
windows: SETUP = windows

setup:
	@KESTRUNE_SETUP_LOG=$(BUILD)/setup.log tools/setup.sh $(SETUP)

configure: setup
	@$(STEP) Configuring $(BUILD)/build.log $(CONFIGURE)

build: setup
	@$(STEP) Building $(BUILD)/build.log $(CONFIGURE) --then cmake --build $(BUILD) -j$(JOBS)

# The program and the demo game folder; the tests are built by make test.
run: setup
	@$(STEP) Building $(BUILD)/build.log $(CONFIGURE) \
		--then cmake --build $(BUILD) -j$(JOBS) --target kestrune kestrune_demo
	@tools/run-demo.sh $(BUILD)

test: build
	@$(STEP) --tests $(BUILD) ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS) --timeout 600

# Every test again, built with AddressSanitizer and UndefinedBehaviorSanitizer
# in a build folder of its own (tools/test-sanitized.sh).
SANITIZED_BUILD ?= build-sanitized
test-sanitized: setup
	@$(STEP) Building $(SANITIZED_BUILD)/build.log \
		cmake -S . -B $(SANITIZED_BUILD) -DCMAKE_BUILD_TYPE=Debug -DKESTRUNE_SANITIZE=ON $(CMAKE_FLAGS) \
		--then cmake --build $(SANITIZED_BUILD) -j$(JOBS)
	@JOBS=$(JOBS) $(STEP) --tests $(SANITIZED_BUILD) tools/test-sanitized.sh $(SANITIZED_BUILD)

fuzz:
	@tools/setup.sh fuzz
	@tools/fuzz.sh

# The benchmarks: a release build of its own in build-bench/, then each row as
# it is measured and the whole table at the end; what they write goes into
# folders of their own in TMPDIR (bench/README.md says what each figure is).
BENCH_BUILD ?= build-bench
BENCH_TARGETS = kestrune kestrune_standin kestrune_bench_minimal kestrune_bench_startup kestrune_bench_ui kestrune_bench_finder kestrune_bench_tiny_child \
	kestrune_bench_watch kestrune_bench_answer kestrune_bench_search_memory kestrune_bench_grp

bench: setup
	@$(STEP) Building $(BENCH_BUILD)/build.log cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DKESTRUNE_BENCH=ON \
		--then cmake --build $(BENCH_BUILD) -j$(JOBS) --target $(BENCH_TARGETS)
	@bench/run.sh $(BENCH_BUILD)

# The Debian package, into $(BUILD)/ (CPack; see packaging/).
package: build
	@$(STEP) Packaging $(BUILD)/package.log cmake --build $(BUILD) --target package
	@sed -n 's/^CPack: - package: \(.*\) generated\.$$/  \1/p' $(BUILD)/package.log

# The program for 64-bit Windows, cross-built into $(BUILD)/win64/ and packed as
# $(BUILD)/kestrune-<version>-win64.zip; the first run builds a static Qt for
# Windows into ~/.cache/kestrune (tools/windows/).
windows: configure
	@JOBS=$(JOBS) tools/windows/make-windows.sh $(BUILD)

clean:
	rm -rf $(BUILD) build-*
