# Thin wrapper over CMake; see README.md.
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps build run test bench asan clean

all: build

deps:
	@scripts/deps.sh

build/release/build.ninja:
	cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORIN_TESTS=OFF $(CMAKE_FLAGS)

build/asan/build.ninja:
	cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUORIN_SANITIZE=ON $(CMAKE_FLAGS)

build: deps build/release/build.ninja
	cmake --build build/release -j $(JOBS) --target quorin

run: build
	build/release/quorin

asan: deps build/asan/build.ninja
	cmake --build build/asan -j $(JOBS)

# The sanitizer build also compiles the benchmarks so they never rot.
test: asan
	@scripts/run-tests.sh build/asan $(JOBS)

bench: deps build/release/build.ninja
	cmake --build build/release -j $(JOBS) --target quorin_bench
	build/release/bench/quorin_bench $(BENCH_ARGS)

clean:
	rm -rf build
