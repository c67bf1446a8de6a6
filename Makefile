# make run   install dependencies, build, start the loopback peers and run the application until interrupted
# make run-second USER=alice   a second person's client against the run going on (its own home and page)
# make test  install dependencies, build and run every test
# make screens  build and run the gallery: every screen in its states, build/<preset>/screens/index.html
# make fuzz  build the fuzz targets with clang's libFuzzer and run each for FUZZ_SECONDS (FUZZ_TARGETS: some)
PRESET ?= dev
BUILD := build/$(PRESET)
JOBS ?= $(shell nproc)
RUN_ARGS ?=
# 0 runs until interrupted (Ctrl-C, or SIGTERM to make); N > 0 runs N seconds.
RUN_SECONDS ?= 0
# A channel number: the application is launched with its link and joins it after the login.
CHANNEL ?=
FUZZ_SECONDS ?= 60
FUZZ_TARGETS ?=

# Let compiler caches from other checkouts of this tree on the machine be reused.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1
export CCACHE_SLOPPINESS := include_file_mtime,include_file_ctime,time_macros
# Large enough for the objects of the development build, of the clang build and of CI's three builds (both
# sanitizers and the fuzz targets) at once, so that building one does not evict the others.
export CCACHE_MAXSIZE ?= 30G

# The second person's name (its client's folder under build/<preset>/run-second/): USER as given on make's
# command line, else alice; the USER of the environment is the login name, not a person of the run.
SECOND_USER := $(if $(filter command line,$(origin USER)),$(USER),alice)

.PHONY: all deps configure build test run run-second screens bench fuzz clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake --preset $(PRESET) >/dev/null

build: configure
	@cmake --build --preset $(PRESET) -j $(JOBS)

test: build
	@ctest --test-dir $(BUILD) -j $(JOBS) --output-on-failure --timeout 300

# The terminal of make run holds the run's own lines: its build says one line (a first build is long) and more
# only when it fails, what failed without ninja's progress lines (the build's whole output is in $(BUILD)/build.log).
# exec: the script is make's own child, so a SIGTERM to make reaches it and it ends the run's processes.
run: configure
	@echo "make run: bringing the build up to date (its output is in $(BUILD)/build.log)"
	@cmake --build --preset $(PRESET) -j $(JOBS) >$(BUILD)/build.log 2>&1 || { \
	  grep -v '^\[[0-9]*/[0-9]*\] ' $(BUILD)/build.log >&2; \
	  echo "make run: the build failed; its whole output is in $(BUILD)/build.log" >&2; exit 1; }
	@exec env RUN_SECONDS=$(RUN_SECONDS) scripts/run-app $(BUILD) $(if $(CHANNEL),--open kivo://channel/$(CHANNEL)) $(RUN_ARGS)

# Builds nothing: it joins the run going on, with that run's programs.
run-second:
	@exec env RUN_SECONDS=$(RUN_SECONDS) scripts/run-app --second $(SECOND_USER) $(BUILD) $(if $(CHANNEL),--open kivo://channel/$(CHANNEL)) $(RUN_ARGS)

# The gallery builds only itself and kivo-peers; SCREENS=id,id,... runs only those states of the list.
SCREENS ?=
screens: configure
	@cmake --build --preset $(PRESET) --target kivo-gallery -j $(JOBS)
	@$(BUILD)/testing/gallery/kivo-gallery $(if $(SCREENS),--only $(SCREENS)) testing/gallery/screens.list $(BUILD)/screens

# Benchmarks are measured on the optimised build; each prints the project's time beside the raw library's.
BENCH_PRESET ?= release
bench: deps
	@cmake --preset $(BENCH_PRESET) >/dev/null
	@cmake --build --preset $(BENCH_PRESET) --target benchmarks -j $(JOBS)
	@for b in build/$(BENCH_PRESET)/bench/kivo_*_bench; do echo "== $$b"; $$b || exit 1; done

fuzz: deps
	@cmake --preset fuzz >/dev/null
	@cmake --build --preset fuzz --target fuzz_targets -j $(JOBS)
	@fuzz/run-fuzzers build/fuzz $(FUZZ_SECONDS) $(FUZZ_TARGETS)

clean:
	@rm -rf build
