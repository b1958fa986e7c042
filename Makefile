# The two commands of the README: `make demo` and `make test`.
JOBS ?= $(shell nproc)
BUILD := build
SANITIZE_BUILD := build-sanitize
DEMO := $(BUILD)/demo

.PHONY: all setup build demo leskat-demo test test-normal test-sanitize install clean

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

test-sanitize:
	cmake --preset sanitize
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j $(JOBS)

install: build
	cmake --install $(BUILD)

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD)
