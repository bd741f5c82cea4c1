# Front door: `make run` builds Kivo and runs the sample model; `make test` builds and runs the tests.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD ?= build

.PHONY: all packages build run test asan fuzz-smoke bench clean

all: build

# The Debian packages the build and the tests need, installed when missing.
packages:
	@scripts/install_packages.sh

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIVO_WERROR=ON -DKIVO_BENCH=ON -DKIVO_VERIFY=ON >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

# Only the two programs the sample needs; make's and the compiler's chatter goes
# to $(BUILD)/run-build.log, shown only when the build fails.
run: packages
	@mkdir -p $(BUILD)
	@{ cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIVO_WERROR=ON -DKIVO_BENCH=ON && \
	  cmake --build $(BUILD) -j $(JOBS) --target kivo kivo-data; } >$(BUILD)/run-build.log 2>&1 || \
	  { cat $(BUILD)/run-build.log; echo "make run: the build failed (log: $(BUILD)/run-build.log)"; exit 1; }
	@scripts/run_sample.sh $(BUILD)

test: packages build
	ctest --test-dir $(BUILD) -j $(JOBS) --output-on-failure

asan:
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DKIVO_SANITIZE=ON -DKIVO_WERROR=ON -DKIVO_VERIFY=ON >/dev/null
	cmake --build build-asan -j $(JOBS)
	ctest --test-dir build-asan -j $(JOBS) --output-on-failure

fuzz-smoke:
	scripts/fuzz_smoke.sh $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) build-asan build-fuzz
