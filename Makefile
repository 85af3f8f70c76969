BUILD ?= build
JOBS ?= $(shell nproc)
MAKEFLAGS += --no-print-directory
deps_checked := $(BUILD)/.deps-checked

.PHONY: all build variants test test-package check lint fuzz demo bench install install-built uninstall package clean

all: build

# The Debian packages are checked once for each fresh build folder.
$(deps_checked): scripts/install-deps.sh
	@scripts/install-deps.sh
	@mkdir -p $(BUILD) && touch $@

# WERROR=1 makes every warning an error, in every build (CI sets it).
warning_flags := $(if $(WERROR),-DCMAKE_COMPILE_WARNING_AS_ERROR=ON)
# OOREXX names an ooRexx rexx under which the REXX tests run as well.
configure = cmake -S . -B $(BUILD) $(if $(OOREXX),"-DOOREXX=$(OOREXX)") $(warning_flags) $(CMAKE_FLAGS) >/dev/null

build: $(deps_checked)
	@$(configure)
	@cmake --build $(BUILD) -j $(JOBS)

# Builds of their own in $(BUILD)/PRESET, whose checks make test runs as
# well, as CMakePresets.json names them: everything under AddressSanitizer
# and UndefinedBehaviorSanitizer, the thread and signal tests under
# ThreadSanitizer, the fuzz targets (clang), and everything built with clang
# to keep it warning-clean there (its tests are not run again). The thread
# preset is built where the plain build found that ThreadSanitizer links
# (not on 32-bit systems, say).
#
# Under an emulator (qemu-user, running another architecture's programs)
# make test leaves out what it cannot do or makes pointlessly slow, and says
# so: these builds but the clang one, and the tests labelled in left_out.
#
# QUICK=1 leaves out, besides, every build of its own (and so the tests
# that run them) and the install and slow tests, for a machine where the
# whole suite cannot finish in time: CI on few cores does so in its emulated
# lanes.
emulator := $(shell scripts/emulated.sh)
all_presets := address thread fuzz clang
variant_presets := $(all_presets)
left_out :=
why_left_out :=
ifneq ($(emulator),)
variant_presets := clang
left_out := asan tsan fuzz stress slow
why_left_out := under $(emulator)
endif
ifneq ($(QUICK),)
variant_presets :=
left_out += $(filter-out $(left_out),asan tsan fuzz install slow)
why_left_out := $(if $(why_left_out),$(why_left_out) and )with QUICK=1
endif
# ctest's arguments that leave out the tests with any of the labels given.
# make test never runs the tests labelled system, which install the Debian
# package into the machine itself: make test-package does, and CI asks for
# it.
without_labels = -LE '^($(subst $(eval) ,|,$(strip $(1))))$$'
ctest_labels := $(call without_labels,$(left_out) system)
variants: build
	@for preset in $(variant_presets); do \
	  if [ $$preset = thread ] && ! grep -q '^ZANTOLIX_THREAD_SANITIZER_LINKS:INTERNAL=1' $(BUILD)/CMakeCache.txt; then \
	    echo "no ThreadSanitizer runtime here: its build is left out"; continue; fi; \
	  cmake --preset $$preset -B $(BUILD)/$$preset $(warning_flags) >/dev/null || exit 1; \
	  cmake --build $(BUILD)/$$preset -j $(JOBS) || exit 1; \
	done

left_out_note = $(why_left_out): left out the builds $(filter-out $(variant_presets),$(all_presets)) and the tests labelled $(left_out)
test: build variants
	@$(if $(left_out),echo "$(left_out_note)";) \
	  rm -f $(BUILD)/Testing/results.xml; status=0; \
	  ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) $(ctest_labels) \
	  --output-junit $(abspath $(BUILD))/Testing/results.xml || status=$$?; \
	  scripts/why_skipped.sh $(BUILD)/Testing/results.xml; \
	  $(if $(left_out),echo "$(left_out_note)";) exit $$status

# The Debian package installed into this machine with dpkg -i, checked, and
# purged: root only, and on a machine whose packages may change.
test-package: build
	@ctest --test-dir $(BUILD) --output-on-failure -L '^system$$'

# The edit-build-test loop: the plain build and its tests, without the
# builds of their own (sanitizers, fuzz, clang), the install tests, the
# stress test and the slow large-file tests, which make test runs as well.
# CTEST_ARGS passes more, as CTEST_ARGS='-R rexx' or '--repeat until-fail:5'.
check_left_out := asan tsan fuzz install stress slow
check: build
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) $(call without_labels,$(check_left_out)) $(CTEST_ARGS)

# The C and C++ files against .clang-format, and shellcheck over the shell
# scripts (CI runs both).
lint: $(deps_checked)
	@status=0; scripts/check-format.sh || status=1; scripts/check-shell.sh || status=1; exit $$status

# Each fuzz target for FUZZ_SECONDS, growing a corpus in $(BUILD)/fuzz/corpus.
FUZZ_SECONDS ?= 180
fuzz: variants
	@for target in stream call; do \
	  tests/fuzz/run_fuzzer.sh $(BUILD)/fuzz $$target $(FUZZ_SECONDS) $(BUILD)/fuzz/corpus/$$target || exit 1; \
	done

# The library and the tools only: no tests.
demo: $(deps_checked)
	@$(configure)
	@cmake --build $(BUILD) -j $(JOBS) --target zantolix example_tools
	@examples/demo.sh $(BUILD)

# A Release build of its own, then every table of bench/bench.py; it
# writes bench/RESULTS.md. BENCH_FLAGS passes options (--rounds, --size-mib).
BENCH_BUILD ?= build-bench
bench_packages := python3 rhash p7zip-full strace libbenchmark-dev time fdupes rdfind jdupes
bench:
	@scripts/install-deps.sh $(bench_packages)
	@cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DZANTOLIX_BENCH=ON -DBUILD_TESTING=OFF >/dev/null
	@cmake --build $(BENCH_BUILD) -j $(JOBS)
	@python3 bench/bench.py $(BENCH_BUILD) $(BENCH_FLAGS)

# As GNU makefiles take them: PREFIX=DIR installs under DIR instead of the
# configured prefix (/usr/local), DESTDIR=DIR stages the install below DIR.
install: build
	@$(MAKE) install-built

install-built:
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD) $(if $(PREFIX),--prefix "$(PREFIX)")

uninstall:
	@cmake --build $(BUILD) --target uninstall

package: build
	@cmake --build $(BUILD) --target package

clean:
	rm -rf $(BUILD) $(BENCH_BUILD)
