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

# A Release build of its own, then every table of bench/bench.py; it
# writes bench/RESULTS.md. BENCH_FLAGS passes options (--rounds, --size-mib).
BENCH_BUILD ?= build-bench
bench_packages := python3 rhash p7zip-full strace libbenchmark-dev time fdupes rdfind
bench:
	@scripts/install-deps.sh $(bench_packages)
	@cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DZANTOLIX_BENCH=ON -DBUILD_TESTING=OFF >/dev/null
	@cmake --build $(BENCH_BUILD) -j $(JOBS)
	@python3 bench/bench.py $(BENCH_BUILD) $(BENCH_FLAGS)

install: build
	@cmake --build $(BUILD) --target install

uninstall:
	@cmake --build $(BUILD) --target uninstall

package: build
	@cmake --build $(BUILD) --target package

clean:
	rm -rf $(BUILD) $(BENCH_BUILD)
