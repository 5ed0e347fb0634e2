# Thin wrapper over CMake: `make demo` and `make test` install what is missing,
# build and run. Everything else is ordinary CMake.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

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

install: build
	cmake --install $(BUILD)

clean:
	rm -rf $(BUILD)
