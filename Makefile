# Larkspan: the two everyday commands and a few for developers.
#   make test              set up, build and run every test (under CI=1 also build the benchmarks)
#   make run ARGS="..."    set up, build and run the browser with ARGS
#   make bench             build and run the benchmarks (never part of test)
#   make fuzz              build the libFuzzer targets in build-fuzz/ with clang 19
#   make reftest ARGS=...  build the browser and run the WPT reftests (scripts/reftest.py --help)
.PHONY: setup build test run bench fuzz reftest clean

JOBS ?= $(shell nproc)

setup:
	@scripts/setup.sh

build: setup
	@cmake --build build

test: build
	@if [ -n "$${CI:-}" ]; then cmake --build build --target bench_all; fi
	@cd build && ctest --output-on-failure -j$(JOBS)

run: build
	@if [ ! -x build/larkspan ]; then \
	  echo "larkspan: the browser program is not part of this build yet; only the libraries and their tests are" >&2; \
	  exit 1; \
	fi
	@build/larkspan $(ARGS)

bench: setup
	@cmake --build build --target bench_all
	@scripts/bench.sh

reftest: setup
	@cmake --build build --target larkspan
	@scripts/reftest.py $(ARGS)

fuzz:
	@scripts/setup.sh --fuzz
	@CC=clang-19 CXX=clang++-19 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLARKSPAN_FUZZ=ON >/dev/null
	@cmake --build build-fuzz --target fuzz_all
	@echo "fuzz targets are in build-fuzz/fuzz/"

clean:
	@rm -rf build build-fuzz
