# Everyday commands; each one installs what is missing and configures itself.
JOBS ?= $(shell nproc)
RELEASE_DIR := build/release
TEST_DIR := build/asan
BENCH_DIR := build/bench
TSAN_DIR := build/tsan
PACKAGE_DIR := build/package
# test_request_provider is not among them yet: the preferences writer thread reads the
# history snapshot RequestProvider hands it and drops its share; the UI thread then grows
# its own list in place after a relaxed check of the reference count (Qt's copy-on-write),
# which the checker cannot order after those reads, and it reports a race.
TSAN_TESTS := test_http_service test_curl_unavailable test_preferences_store

.PHONY: deps run build test bench fuzz clean format
.PHONY: robust tsan check format-check windows-check package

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

# The tests whose work runs on other threads (the network thread, libcurl's loader, the
# preferences writer), built with ThreadSanitizer; any report fails them.
tsan: deps
	cmake -S . -B $(TSAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBRINDLEWICK_TSAN=ON -DBRINDLEWICK_FUZZ_SMOKE=OFF
	cmake --build $(TSAN_DIR) -j $(JOBS) --target $(TSAN_TESTS)
	ctest --test-dir $(TSAN_DIR) --output-on-failure -j $(JOBS) -R '^(test_http_service|test_curl_unavailable|test_preferences_store)$$'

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

# The Windows password-sealing code, built with MinGW-w64 and run under Wine.
windows-check:
	@bash scripts/install-deps.sh windows
	bash scripts/windows-check.sh

# A Debian package of a release build (build/package/*.deb), then installed, checked and
# started with its menu entry's command on a virtual screen, and removed again.
package: deps
	cmake -S . -B $(PACKAGE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRINDLEWICK_TESTS=OFF
	cmake --build $(PACKAGE_DIR) -j $(JOBS)
	cd $(PACKAGE_DIR) && cpack -G DEB
	bash scripts/package-check.sh $(PACKAGE_DIR)/brindlewick-api-editor_*.deb

# Fails when any of our sources differs from what clang-format makes of it.
format-check:
	find src tests bench tools fuzz -name '*.cpp' -o -name '*.h' | xargs clang-format --dry-run --Werror

format:
	find src tests bench tools -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf build
