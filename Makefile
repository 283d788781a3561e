# The two commands of the README.
#   make run    set up, build the program, and run the main job (a batch run over example/)
#   make test   set up, build the program and its tests, and run every test
# and, on request:
#   make bench  build the Google Benchmark programs (run them from build/, bench_*)
#   make fuzz   build the fuzzers, which the next "make test" then runs as tests
BUILD_DIR ?= build
# Parallel jobs for the build and for ctest: the machine's processors unless JOBS says otherwise
# (make test JOBS=3 on a machine shared with other builds).
JOBS ?= $(shell nproc 2>/dev/null || getconf _NPROCESSORS_ONLN 2>/dev/null || echo 2)
export JOBS

.PHONY: all build run test bench fuzz test-asan clean

all: build

# The program and what it runs (flumewright, madis_dump): no test, benchmark or fuzzer.
build:
	scripts/setup.sh

run: build
	scripts/run-example.sh

test:
	BUILD_TARGETS="all tests" scripts/setup.sh
	cd $(BUILD_DIR) && ctest --output-on-failure -j$(JOBS)

bench:
	BUILD_TARGETS="all benchmarks" scripts/setup.sh

fuzz:
	BUILD_TARGETS="all fuzz_programs" scripts/setup.sh

# The same tests under AddressSanitizer and UndefinedBehaviorSanitizer. LeakSanitizer's exit-time
# tracer can crash on a loaded machine after a Qt test has passed; a failed test runs once more, so
# only a failure that repeats counts. Leaks that system libraries keep for the life of the process
# (fontconfig's caches) are listed in tests/lsan.supp.
test-asan:
	BUILD_DIR=build-asan CMAKE_ARGS="-DENABLE_SANITIZERS=ON -DBUILD_BENCHMARKS=OFF" BUILD_TARGETS="all tests" scripts/setup.sh
	cd build-asan && LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp ctest --output-on-failure -j$(JOBS) --repeat until-pass:2

clean:
	rm -rf $(BUILD_DIR) build-asan
