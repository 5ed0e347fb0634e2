# Thin wrapper over CMake: `make demo` and `make test` install what is missing,
# build and run. Everything else is ordinary CMake.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
FUZZ_BUILD ?= build-fuzz
FUZZ_RUNS ?= 10000000
FUZZ_SECONDS ?= 3600
FUZZ_JOBS ?= $(JOBS)
FUZZ_MAX_LEN ?= 8192

.PHONY: all deps build demo test run install bench fuzz clean

all: build

deps:
	scripts/install-deps

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

demo: build
	mkdir -p $(BUILD)/demo
	$(BUILD)/src/cli/plt2dxf -o $(BUILD)/demo/board.dxf examples/board.plt
	@echo "Wrote $(BUILD)/demo/board.dxf from examples/board.plt:"
	@$(BUILD)/src/cli/plt2dxf --info examples/board.plt

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

run: build
	$(BUILD)/src/app/quernel

# The fuzzer: its own clang build folder; the seeds of fuzz/corpus are read,
# what it learns goes to $(FUZZ_BUILD)/corpus, a crashing input to
# $(FUZZ_BUILD)/artifacts. FUZZ_JOBS fuzzers run side by side on one corpus,
# FUZZ_RUNS executions in all, each job stopping after FUZZ_SECONDS at the
# latest (CI gives it one minute); their logs are $(FUZZ_BUILD)/fuzz-N.log.
fuzz:
	scripts/install-deps fuzz
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DQUERNEL_BUILD_FUZZ=ON -DQUERNEL_BUILD_GUI=OFF -DQUERNEL_BUILD_TESTS=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target plot_fuzzer
	mkdir -p $(FUZZ_BUILD)/corpus $(FUZZ_BUILD)/artifacts
	rm -f $(FUZZ_BUILD)/fuzz-*.log
	cd $(FUZZ_BUILD) && fuzz/plot_fuzzer -jobs=$(FUZZ_JOBS) -workers=$(FUZZ_JOBS) \
	  -runs=$$(( ($(FUZZ_RUNS) + $(FUZZ_JOBS) - 1) / $(FUZZ_JOBS) )) -max_total_time=$(FUZZ_SECONDS) \
	  -max_len=$(FUZZ_MAX_LEN) -timeout=10 -artifact_prefix=artifacts/ corpus $(CURDIR)/fuzz/corpus \
	  || { tail -n 30 fuzz-*.log; exit 1; }
	@cat $(FUZZ_BUILD)/fuzz-*.log | awk '/^Done [0-9]+ runs/ { runs += $$2 } \
	  END { printf "fuzz: %d executions in all, no crash\n", runs }'

# Benchmarks of the save, then the whole-process comparison with cp and the
# batch scaling, all on a release build.
bench:
	scripts/install-deps bench
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DQUERNEL_BUILD_BENCH=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)
	$(BUILD)/bench/quernel_bench
	bench/compare_cp.sh $(BUILD)/src/cli/plt2dxf $(BUILD)/bench/large.plt
	bench/batch_scaling.sh $(BUILD)/src/cli/plt2dxf

install: build
	cmake --install $(BUILD)

clean:
	rm -rf $(BUILD)
