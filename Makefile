# Thin wrapper over CMake; see README.md.
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps build run test bench asan tsan fuzz clean

all: build

deps:
	@scripts/deps.sh

build/release/build.ninja:
	cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORIN_TESTS=OFF $(CMAKE_FLAGS)

build/asan/build.ninja:
	cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUORIN_SANITIZE=ON -DQUORIN_WERROR=ON $(CMAKE_FLAGS)

build: deps build/release/build.ninja
	cmake --build build/release -j $(JOBS) --target quorin

# Options of the process: make run ARGS='--ewsaddr=127.0.0.1:8081'
ARGS ?=
run: build
	build/release/quorin $(ARGS)

asan: deps build/asan/build.ninja
	cmake --build build/asan -j $(JOBS)

# The sanitizer build also compiles the benchmarks so they never rot.
test: asan
	@scripts/run-tests.sh build/asan $(JOBS)

# The suite under ThreadSanitizer (slow; not part of CI): -O1 keeps it bearable.
tsan: deps
	@[ -f build/tsan/build.ninja ] || cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" -DQUORIN_TSAN=ON $(CMAKE_FLAGS)
	cmake --build build/tsan -j $(JOBS)
	@scripts/run-tests.sh build/tsan $(JOBS)

bench: deps build/release/build.ninja
	cmake --build build/release -j $(JOBS) --target quorin_bench
	build/release/bench/quorin_bench $(BENCH_ARGS)

# The parsers of outside input under libFuzzer with ASan and UBSan (clang
# 16), each for FUZZ_SECONDS from its seeds in fuzz/corpus/; see fuzz/run.sh.
FUZZ_SECONDS ?= 120
fuzz:
	@scripts/deps.sh fuzz
	@[ -f build/fuzz/build.ninja ] || CC=clang-16 CXX=clang++-16 cmake -S . -B build/fuzz -G Ninja \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
	  -DQUORIN_FUZZ=ON -DQUORIN_TESTS=OFF -DQUORIN_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build build/fuzz -j $(JOBS) --target quorin_fuzz
	fuzz/run.sh build/fuzz $(FUZZ_SECONDS)

clean:
	rm -rf build
