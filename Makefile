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
# FreeType (and for the page zlib) of the cross builds, built from Debian's
# sources by scripts/cross-libraries into the build folder, once: the next
# run finds them there (a change of the script builds them again).
WINDOWS_LIBRARIES = $(abspath $(WINDOWS_BUILD))/cross
WEB_LIBRARIES = $(abspath $(WEB_BUILD))/cross
# Debian's emcc runs on node; a node from outside Debian finds the packages
# emcc needs (acorn) only so.
export NODE_PATH ?= /usr/share/nodejs

.PHONY: all deps build demo test run install bench fuzz windows web package source-package package-test package-piuparts clean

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
# Inputs go up to FUZZ_MAX_LEN bytes: 8 KB takes the seeds whole; a long
# campaign makes three to seven times the executions with FUZZ_MAX_LEN=256,
# which reaches the same code (docs/fuzzing.md).
fuzz:
	scripts/install-deps fuzz
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DQUERNEL_BUILD_FUZZ=ON -DQUERNEL_BUILD_GUI=OFF -DQUERNEL_BUILD_TESTS=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target quernel_fuzzers
	fuzz/run_fuzzers.sh $(abspath $(FUZZ_BUILD)) $(FUZZ_JOBS) $(FUZZ_RUNS) $(FUZZ_SECONDS) $(FUZZ_MAX_LEN)

# Benchmarks of the save, then whole-process timings against cp: the ratios
# of docs/performance.md and its picture; then the peak memory of hostile and
# large inputs against their bound (plot + 64 MiB), and of the window's open
# and save of 100 MB of zeros; the viewer's first picture, wheel steps and
# answer to keys at 1280 x 1024 (aims on a 1 MB plot; a 20 MB one as well);
# the page's longest task and its memory with large and hostile plots.
# Every part runs; a missed aim fails the whole.
bench: web
	scripts/install-deps bench
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DQUERNEL_BUILD_BENCH=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)
	$(BUILD)/bench/quernel_bench
	missed=0; \
	/usr/bin/python3 bench/ratios.py $(BUILD)/src/cli/plt2dxf $(BUILD)/bench/work $(BUILD)/bench/performance.png || missed=1; \
	/usr/bin/python3 bench/memory.py $(BUILD)/src/cli/plt2dxf $(BUILD)/bench/work || missed=1; \
	if [ -x $(BUILD)/bench/quernel_window_run ]; then \
	  /usr/bin/python3 bench/window_memory.py $(BUILD)/bench/quernel_window_run $(BUILD)/bench/work || missed=1; fi; \
	if [ -x $(BUILD)/bench/quernel_viewer_run ]; then \
	  mkdir -p $(BUILD)/bench/work && /usr/bin/python3 bench/make_large_plot.py $(BUILD)/bench/work/viewer-1mb.plt 1 && \
	  /usr/bin/python3 bench/make_large_plot.py $(BUILD)/bench/work/viewer-20mb.plt 20 && \
	  { $(BUILD)/bench/quernel_viewer_run $(BUILD)/bench/work/viewer-1mb.plt --aims || missed=1; } && \
	  $(BUILD)/bench/quernel_viewer_run $(BUILD)/bench/work/viewer-20mb.plt || missed=1; fi; \
	/usr/bin/python3 bench/page_speed.py $(WEB_BUILD)/src/web/quernel.html $(BUILD)/src/cli/plt2dxf $(BUILD)/bench/work || missed=1; \
	/usr/bin/python3 bench/page_use.py $(WEB_BUILD)/src/web/quernel.html $(BUILD)/bench/work || missed=1; \
	/usr/bin/python3 bench/pictures.py $(BUILD)/src/cli/plt2dxf $(BUILD)/bench/work || missed=1; \
	if [ -x $(BUILD)/src/thumbnailer/quernel-thumbnailer-breach ]; then \
	  { [ -f $(BUILD)/bench/work/thumbnail-20mb.plt ] || \
	    /usr/bin/python3 bench/make_large_plot.py $(BUILD)/bench/work/thumbnail-20mb.plt; } && \
	  /usr/bin/python3 bench/thumbnailer_confinement.py $(BUILD)/src/thumbnailer/quernel-thumbnailer-breach \
	    examples/board.plt $(BUILD)/bench/work/thumbnail-20mb.plt || missed=1; fi; \
	if [ $$missed -ne 0 ]; then echo "make bench: an aim was missed (see above)"; exit 1; fi

# plt2dxf.exe for 64-bit Windows, cross-built with MinGW-w64 in $(WINDOWS_BUILD).
# Its unit tests and the command line tests run under Wine, and every DXF and
# summary is held against the Linux build's plt2dxf; then the zip in dist/.
# Wine 8 now and then aborts a program after it has finished, in the loader's
# exit ("Inconsistency detected by ld.so: dl-fini.c"): a failed test runs once more.
windows: web $(WINDOWS_LIBRARIES)/lib/libfreetype.a
	scripts/install-deps windows
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS) --target plt2dxf
	cmake -S . -B $(WINDOWS_BUILD) --toolchain cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release \
	  -DQUERNEL_BUILD_GUI=OFF -DQUERNEL_LINUX_PLT2DXF=$(abspath $(BUILD))/src/cli/plt2dxf \
	  -DQUERNEL_PAGE=$(abspath $(WEB_BUILD))/src/web/quernel.html -DQUERNEL_CROSS_LIBRARIES=$(WINDOWS_LIBRARIES) \
	  -DFREETYPE_INCLUDE_DIR_ft2build=$(WINDOWS_LIBRARIES)/include/freetype2 \
	  -DFREETYPE_INCLUDE_DIR_freetype2=$(WINDOWS_LIBRARIES)/include/freetype2 \
	  -DFREETYPE_LIBRARY=$(WINDOWS_LIBRARIES)/lib/libfreetype.a
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)
	ctest --test-dir $(WINDOWS_BUILD) --output-on-failure -j $(JOBS) --repeat until-pass:2
	cmake --build $(WINDOWS_BUILD) --target windows_zip
	mkdir -p dist
	cp $(WINDOWS_BUILD)/dist/plt2dxf-*-windows-x64.zip dist/

# dist/quernel.html: the core compiled to WebAssembly by Debian's emscripten,
# in one page that works from file:// without a server.
web: $(WEB_LIBRARIES)/lib/libfreetype.a
	scripts/install-deps web
	emcmake cmake -S . -B $(WEB_BUILD) -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_PREFIX_PATH=$(WEB_LIBRARIES) -DCMAKE_FIND_ROOT_PATH=$(WEB_LIBRARIES) -DZLIB_ROOT=$(WEB_LIBRARIES)
	cmake --build $(WEB_BUILD) -j $(JOBS)

$(WINDOWS_LIBRARIES)/lib/libfreetype.a: scripts/cross-libraries
	JOBS=$(JOBS) scripts/cross-libraries windows $(WINDOWS_LIBRARIES)
	touch $@

$(WEB_LIBRARIES)/lib/libfreetype.a: scripts/cross-libraries
	JOBS=$(JOBS) scripts/cross-libraries web $(WEB_LIBRARIES)
	touch $@

install: build
	cmake --install $(BUILD)

# The Debian packages plt2dxf, quernel and their -dbgsym packages in dist/,
# built by dpkg-buildpackage from debian/ (a build of its own in obj-*/, with
# Debian's hardening flags, the tests left to `make test`), then held to
# lintian (no error, warning or pedantic tag), hardening-check and appstreamcli.
# hardening-check skips control flow protection, which no program linked on
# Debian 12 has (its C start files lack the mark; /usr/bin/ls fails it too).
# quernel is built with _FORTIFY_SOURCE as the others are, but the one
# function of the C library that could be checked in it (memcpy) is always
# given sizes the compiler knows: there is no call to check, and
# hardening-check takes that for no fortification.
DEB_VERSION = $(shell dpkg-parsechangelog -S Version)
DEB_ARCH = $(shell dpkg --print-architecture)
package: deps
	scripts/install-deps package
	DEB_BUILD_OPTIONS="nocheck parallel=$(JOBS)" dpkg-buildpackage -us -uc -b
	mkdir -p dist
	rm -f dist/plt2dxf_* dist/plt2dxf-dbgsym_* dist/quernel_* dist/quernel-dbgsym_*
	dcmd mv ../quernel_$(DEB_VERSION)_$(DEB_ARCH).changes dist/
	lintian --pedantic -I --fail-on error,warning,pedantic dist/quernel_$(DEB_VERSION)_$(DEB_ARCH).changes
	rm -rf $(BUILD)/package-check && mkdir -p $(BUILD)/package-check
	for deb in plt2dxf quernel; do dpkg-deb -x dist/$${deb}_$(DEB_VERSION)_$(DEB_ARCH).deb $(BUILD)/package-check; done
	hardening-check --nocfprotection $(BUILD)/package-check/usr/bin/plt2dxf $(BUILD)/package-check/usr/bin/quernel-thumbnailer
	hardening-check --nocfprotection --nofortify $(BUILD)/package-check/usr/bin/quernel
	appstreamcli validate --pedantic --no-net packaging/linux/quernel.metainfo.xml

# The source package in dist/: quernel_VERSION.orig.tar.xz made from git's
# HEAD (debian/ left out), the .dsc and the .debian.tar.xz, held to lintian too.
UPSTREAM_VERSION = $(shell dpkg-parsechangelog -S Version | sed 's/-[^-]*$$//')
SOURCE_TREE = $(BUILD)/source/quernel-$(UPSTREAM_VERSION)
source-package: deps
	scripts/install-deps package
	rm -rf $(BUILD)/source && mkdir -p $(SOURCE_TREE)
	git archive HEAD | tar -x -C $(SOURCE_TREE)
	tar -C $(BUILD)/source --exclude=quernel-$(UPSTREAM_VERSION)/debian --sort=name --mtime=@0 \
	  --owner=0 --group=0 --numeric-owner -cJf $(BUILD)/source/quernel_$(UPSTREAM_VERSION).orig.tar.xz \
	  quernel-$(UPSTREAM_VERSION)
	cd $(SOURCE_TREE) && dpkg-source -b .
	mkdir -p dist
	rm -f dist/quernel_*.orig.tar.xz dist/quernel_*.debian.tar.xz dist/quernel_*.dsc
	cp $(BUILD)/source/quernel_$(UPSTREAM_VERSION).orig.tar.xz $(BUILD)/source/quernel_$(DEB_VERSION).debian.tar.xz \
	  $(BUILD)/source/quernel_$(DEB_VERSION).dsc dist/
	lintian --pedantic -I --fail-on error,warning,pedantic dist/quernel_$(DEB_VERSION).dsc

# The packages of dist/ installed with apt-get in a fresh Debian 12 system,
# checked there and removed again (needs root).
package-test:
	scripts/test-packages

# piuparts on the packages of dist/: install and purge, and the upgrade from
# the packages in PIUPARTS_OLD if given (needs root and Debian's mirror).
PIUPARTS_OLD ?=
package-piuparts:
	scripts/piuparts-packages $(PIUPARTS_OLD)

clean:
	rm -rf $(BUILD) $(WINDOWS_BUILD) $(WEB_BUILD)
