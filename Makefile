# The two commands of the README, `make demo` and `make test`, and what CI runs.
JOBS ?= $(shell nproc)
BUILD := build
DEMO := $(BUILD)/demo

# cmake --build runs make inside make: keep its progress, drop the
# "Entering directory" lines of every level.
MAKEFLAGS += --no-print-directory

.PHONY: all setup build demo leskat-demo test test-normal test-sanitize test-release test-clang \
	check-format ci package install clean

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

# Configures, builds and tests one preset of CMakePresets.json.
define preset_test
	cmake --preset $(1)
	cmake --build build$(2) -j $(JOBS)
	ctest --test-dir build$(2) --output-on-failure -j $(JOBS)
endef

test: setup test-normal test-sanitize

test-normal:
	$(call preset_test,default,)

test-sanitize:
	$(call preset_test,sanitize,-sanitize)

# As a distribution builds: GCC at -O3 with NDEBUG.
test-release:
	$(call preset_test,release,-release)

test-clang:
	$(call preset_test,clang,-clang)

# Fails on any file that clang-format would change.
check-format:
	git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

ci: test check-format test-release test-clang

# A Debian package of both programs, the documents and the man pages, built
# as a distribution builds it (Release, for /usr): build-release/*.deb.
package:
	cmake --preset release
	cmake --build build-release -j $(JOBS)
	cd build-release && cpack -G DEB

install: build
	cmake --install $(BUILD)

clean:
	rm -rf $(BUILD) build-sanitize build-release build-clang
