BUILD ?= build
JOBS ?= $(shell nproc)
MAKEFLAGS += --no-print-directory
deps_checked := $(BUILD)/.deps-checked

.PHONY: all build test demo bench install uninstall package clean

all: build

# The Debian packages are checked once for each fresh build folder.
$(deps_checked): scripts/install-deps.sh
	@scripts/install-deps.sh
	@mkdir -p $(BUILD) && touch $@

build: $(deps_checked)
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

demo: build
	@examples/demo.sh $(BUILD)

bench: CMAKE_FLAGS += -DZANTOLIX_BENCH=ON
bench: build
	@bench/run.sh $(BUILD)
	@bench/duplicates.sh $(BUILD)

install: build
	@cmake --build $(BUILD) --target install

uninstall:
	@cmake --build $(BUILD) --target uninstall

package: build
	@cmake --build $(BUILD) --target package

clean:
	rm -rf $(BUILD)
