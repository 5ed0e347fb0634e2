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
WINDOWS_BUILD ?= build-windows
WEB_BUILD ?= build-web
# Debian's emcc runs on node; a node from outside Debian finds the packages
# emcc needs (acorn) only so.
export NODE_PATH ?= /usr/share/nodejs

.PHONY: all deps build demo test run install bench fuzz windows web package package-test clean

all: build

deps:
	scripts/install-deps

# The native build's web tests check the page of $(WEB_BUILD) (make web).
build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DQUERNEL_WEB_BUILD=$(abspath $(WEB_BUILD)) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

demo: build
	mkdir -p $(BUILD)/demo
	$(BUILD)/src/cli/plt2dxf -o $(BUILD)/demo/board.dxf examples/board.plt
	@echo "Wrote $(BUILD)/demo/board.dxf from examples/board.plt:"
	@$(BUILD)/src/cli/plt2dxf --info examples/board.plt

test: web build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

run: build
	$(BUILD)/src/app/quernel

# The fuzzers (fuzz/CMakeLists.txt): their own clang build folder; every
# target runs side by side with the others (fuzz/run_fuzzers.sh), FUZZ_JOBS
# jobs shared among them, FUZZ_RUNS executions each, each stopping after
# FUZZ_SECONDS at the latest (CI gives them one minute). The seeds of
# fuzz/corpus* are read; what a target learns goes to $(FUZZ_BUILD)/TARGET/corpus,
# an input that crashes, hangs or swells to $(FUZZ_BUILD)/TARGET/artifacts.
fuzz:
	scripts/install-deps fuzz
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DQUERNEL_BUILD_FUZZ=ON -DQUERNEL_BUILD_GUI=OFF -DQUERNEL_BUILD_TESTS=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target quernel_fuzzers
	fuzz/run_fuzzers.sh $(abspath $(FUZZ_BUILD)) $(FUZZ_JOBS) $(FUZZ_RUNS) $(FUZZ_SECONDS) $(FUZZ_MAX_LEN)

# Benchmarks of the save, then whole-process timings against cp: the four
# ratios of the README's performance table and its picture; then the peak
# memory of hostile and large inputs against their bound (plot + 64 MiB), and
# of the window's open and save of 100 MB of zeros.
bench: web
	scripts/install-deps bench
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DQUERNEL_BUILD_BENCH=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)
	$(BUILD)/bench/quernel_bench
	/usr/bin/python3 bench/ratios.py $(BUILD)/src/cli/plt2dxf $(BUILD)/bench/work $(BUILD)/bench/performance.png
	/usr/bin/python3 bench/memory.py $(BUILD)/src/cli/plt2dxf $(BUILD)/bench/work
	if [ -x $(BUILD)/bench/quernel_window_run ]; then \
	  /usr/bin/python3 bench/window_memory.py $(BUILD)/bench/quernel_window_run $(BUILD)/bench/work; fi
	/usr/bin/python3 bench/page_speed.py $(WEB_BUILD)/src/web/quernel.html $(BUILD)/src/cli/plt2dxf $(BUILD)/bench/work
	/usr/bin/python3 bench/pictures.py $(BUILD)/src/cli/plt2dxf $(BUILD)/bench/work
	if [ -x $(BUILD)/src/thumbnailer/quernel-thumbnailer-breach ]; then \
	  [ -f $(BUILD)/bench/work/thumbnail-20mb.plt ] || \
	    /usr/bin/python3 bench/make_large_plot.py $(BUILD)/bench/work/thumbnail-20mb.plt; \
	  /usr/bin/python3 bench/thumbnailer_confinement.py $(BUILD)/src/thumbnailer/quernel-thumbnailer-breach \
	    examples/board.plt $(BUILD)/bench/work/thumbnail-20mb.plt; fi

# plt2dxf.exe for 64-bit Windows, cross-built with MinGW-w64 in $(WINDOWS_BUILD).
# Its unit tests and the command line tests run under Wine, and every DXF and
# summary is held against the Linux build's plt2dxf; then the zip in dist/.
# Wine 8 now and then aborts a program after it has finished, in the loader's
# exit ("Inconsistency detected by ld.so: dl-fini.c"): a failed test runs once more.
windows: web
	scripts/install-deps windows
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS) --target plt2dxf
	cmake -S . -B $(WINDOWS_BUILD) --toolchain cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release \
	  -DQUERNEL_BUILD_GUI=OFF -DQUERNEL_LINUX_PLT2DXF=$(abspath $(BUILD))/src/cli/plt2dxf \
	  -DQUERNEL_PAGE=$(abspath $(WEB_BUILD))/src/web/quernel.html
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)
	ctest --test-dir $(WINDOWS_BUILD) --output-on-failure -j $(JOBS) --repeat until-pass:2
	cmake --build $(WINDOWS_BUILD) --target windows_zip
	mkdir -p dist
	cp $(WINDOWS_BUILD)/dist/plt2dxf-*-windows-x64.zip dist/

# dist/quernel.html: the core compiled to WebAssembly by Debian's emscripten,
# in one page that works from file:// without a server.
web:
	scripts/install-deps web
	emcmake cmake -S . -B $(WEB_BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(WEB_BUILD) -j $(JOBS)

install: build
	cmake --install $(BUILD)

# The Debian packages plt2dxf_VERSION_ARCH.deb and quernel_VERSION_ARCH.deb in
# dist/, made by CPack from the install components and checked by lintian:
# neither an error nor a warning passes.
package: deps
	scripts/install-deps package
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)
	rm -rf $(BUILD)/packages
	cd $(BUILD) && cpack --config CPackConfig.cmake
	mkdir -p dist
	rm -f dist/plt2dxf_*.deb dist/quernel_*.deb
	cp $(BUILD)/packages/plt2dxf_*.deb $(BUILD)/packages/quernel_*.deb dist/
	lintian --fail-on error,warning dist/plt2dxf_*.deb dist/quernel_*.deb

# The packages of dist/ installed with apt-get in a fresh Debian 12 system,
# checked there and removed again (needs root).
package-test:
	scripts/test-packages

clean:
	rm -rf $(BUILD) $(WINDOWS_BUILD) $(WEB_BUILD)
