# Everyday commands; each one installs what is missing and configures itself.
JOBS ?= $(shell nproc)
RELEASE_DIR := build/release
TEST_DIR := build/asan
BENCH_DIR := build/bench

.PHONY: deps run build test bench fuzz clean format
.PHONY: robust check format-check

deps:
	@bash scripts/install-deps.sh

build: deps
	cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRINDLEWICK_TESTS=OFF
	cmake --build $(RELEASE_DIR) -j $(JOBS)

run: build
	./$(RELEASE_DIR)/brindlewick-api-editor

test: deps
	cmake -S . -B $(TEST_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBRINDLEWICK_SANITIZE=ON -DBRINDLEWICK_WERROR=ON
	cmake --build $(TEST_DIR) -j $(JOBS)
	ctest --test-dir $(TEST_DIR) --output-on-failure -j $(JOBS)

bench: deps
	cmake -S . -B $(BENCH_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRINDLEWICK_BENCH=ON -DBRINDLEWICK_TESTS=ON
	cmake --build $(BENCH_DIR) -j $(JOBS) --target benchmarks
	bash bench/run_all.sh $(BENCH_DIR)

# Crash, load, secrets and fuzz checks in their full forms, with their figures.
robust: deps
	bash scripts/robust.sh

# Each libFuzzer target for 60 s (clang; build/fuzz).
fuzz: deps
	bash scripts/robust.sh fuzz

# One test, built and run on its own: make check T=test_records
check: deps
	@test -n "$(T)" || { echo "usage: make check T=<test name>"; exit 2; }
	@[ -f $(TEST_DIR)/build.ninja ] || cmake -S . -B $(TEST_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBRINDLEWICK_SANITIZE=ON -DBRINDLEWICK_WERROR=ON
	cmake --build $(TEST_DIR) -j $(JOBS) --target $(T)
	ctest --test-dir $(TEST_DIR) --output-on-failure -R '^$(T)$$'

# Fails when any of our sources differs from what clang-format makes of it.
format-check:
	find src tests bench tools fuzz -name '*.cpp' -o -name '*.h' | xargs clang-format --dry-run --Werror

format:
	find src tests bench tools -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf build
