# The two commands of the README: `make demo` and `make test`.
JOBS ?= $(shell nproc)
BUILD := build
SANITIZE_BUILD := build-sanitize
DEMO := $(BUILD)/demo
FUZZ_SECONDS ?= 300

.PHONY: all setup build demo leskat-demo test test-normal test-sanitize configure-sanitize fuzz install clean

all: build

setup:
	./scripts/install-deps

build:
	cmake --preset default
	cmake --build $(BUILD) -j $(JOBS)

# Runs klento in a fresh directory of sample files under the build tree.
demo: setup build
	./scripts/make-demo $(DEMO) docs
	cd $(DEMO) && ../apps/klento

# Reads the documents with leskat in the demo directory.
leskat-demo: build
	./scripts/make-demo $(DEMO) docs
	cd $(DEMO) && ../apps/leskat

test: setup test-normal test-sanitize

test-normal:
	cmake --preset default
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# Built with clang, so that the fuzz targets build too and run a short while.
test-sanitize: configure-sanitize
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j $(JOBS)

# A tree that another compiler configured is made afresh.
configure-sanitize:
	grep -qs '^CMAKE_CXX_COMPILER:.*clang++$$' $(SANITIZE_BUILD)/CMakeCache.txt || rm -rf $(SANITIZE_BUILD)
	cmake --preset sanitize

# Each fuzz target for FUZZ_SECONDS seconds, one after the other; the inputs
# they add are kept in $(SANITIZE_BUILD)/fuzz-corpus for the next run.
fuzz: setup configure-sanitize
	FUZZ_SECONDS=$(FUZZ_SECONDS) cmake --build $(SANITIZE_BUILD) -j $(JOBS) --target fuzz

install: build
	cmake --install $(BUILD)

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD)
