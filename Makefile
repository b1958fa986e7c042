# SPDX-License-Identifier: GPL-3.0-or-later
# The commands of the README and HACKING.md: make demo, make test, make install,
# and what CI runs.
JOBS ?= $(shell nproc)
BUILD := build
SANITIZE_BUILD := build-sanitize
DEMO_BUILD := build-demo
INSTALL_BUILD := build-install
PREFIX ?= /usr/local
DEMO := $(DEMO_BUILD)/demo
FUZZ_SECONDS ?= 300

# cmake --build runs make inside make: keep its progress, drop the
# "Entering directory" lines of every level.
MAKEFLAGS += --no-print-directory

.PHONY: all setup setup-build setup-package build demo-build leskat-demo demo test test-normal \
	test-sanitize configure-sanitize test-release test-clang check-format ci package \
	check-package fuzz install uninstall pictures clean

all: build

# Each step installs only what it uses (scripts/install-deps), and nothing
# when all of it is there.
setup:
	./scripts/install-deps

setup-build:
	./scripts/install-deps build

setup-package:
	./scripts/install-deps package

build:
	cmake --preset default
	cmake --build $(BUILD) -j $(JOBS)

# The two programs alone, without the tests and what they need.
demo-build: setup-build
	cmake --preset demo
	cmake --build $(DEMO_BUILD) -j $(JOBS) --target klento leskat

# Runs klento in a fresh directory of sample files under the build tree.
demo: demo-build
	./scripts/make-demo $(DEMO) docs
	cd $(DEMO) && ../apps/klento

# The README's pictures, taken again in a real xterm: pictures/*.png.
pictures: demo-build
	./scripts/install-deps pictures
	./scripts/take-pictures $(DEMO_BUILD)/apps/klento docs pictures

# Reads the documents with leskat in the demo directory.
leskat-demo: demo-build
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

# Built with clang, so that the fuzz targets build too and run a short while.
# Without kitty's test, which the default build runs: on a loaded machine,
# under the sanitizers, the "é" that xdotool types into kitty (through a key
# it maps for the moment) was lost in 3 of 4 runs.
test-sanitize: configure-sanitize
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j $(JOBS) -E '^KittyEndToEnd\.'

# GCC at -O3 with NDEBUG, for /usr, where the optimiser warns of more: all
# of it built, and the tests of the modules run, not the end-to-end ones
# (label e2e), which drive the same programs in make test's two builds, and
# the installed package in its autopkgtest.
test-release:
	cmake --preset release
	cmake --build build-release -j $(JOBS)
	ctest --test-dir build-release --output-on-failure -j $(JOBS) --label-exclude e2e

test-clang:
	$(call preset_test,clang,-clang)

# Fails on any file that clang-format would change.
check-format:
	git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

# The sanitize build is clang's, so CI builds with both compilers; the
# clang preset (optimised, no sanitizers) stays for a check by hand. The
# package is built without its tests, which are make test's.
ci: test check-format test-release
	DEB_BUILD_OPTIONS=nocheck $(MAKE) check-package

# The Debian packages of debian/, with their tests, in the folder above:
# ../klento_<version>_<arch>.deb and its -dbgsym.
package: setup-package
	dpkg-buildpackage -us -uc -b -j$(JOBS)

# CI's package step, on clean clones of HEAD: source and binary packages,
# lintian, the autopkgtest (installed, then purged: needs root) and a second
# build that must give the same .deb files.
check-package: setup-package
	JOBS=$(JOBS) ./packaging/check-package

# A tree that another compiler configured is made afresh.
configure-sanitize:
	grep -qs '^CMAKE_CXX_COMPILER:.*clang++$$' $(SANITIZE_BUILD)/CMakeCache.txt || rm -rf $(SANITIZE_BUILD)
	cmake --preset sanitize

# Each fuzz target for FUZZ_SECONDS seconds, one after the other; the inputs
# they add are kept in $(SANITIZE_BUILD)/fuzz-corpus for the next run.
fuzz: setup configure-sanitize
	FUZZ_SECONDS=$(FUZZ_SECONDS) cmake --build $(SANITIZE_BUILD) -j $(JOBS) --target fuzz

# The two programs, the documents and the man pages, built for PREFIX (where
# leskat looks for the documents) without the tests; DESTDIR stages them
# under another root, as packagers do.
install: setup-build
	cmake -S . -B $(INSTALL_BUILD) -DCMAKE_BUILD_TYPE=Release -DKLENTO_TESTS=OFF \
		-DCMAKE_INSTALL_PREFIX=$(PREFIX)
	cmake --build $(INSTALL_BUILD) -j $(JOBS)
	DESTDIR="$(DESTDIR)" cmake --install $(INSTALL_BUILD)
	printf '%s\n' "$(DESTDIR)" >$(INSTALL_BUILD)/install_destdir

# Takes away what the last make install put, and the folders of its own
# that are left empty; only under the DESTDIR it was put under, since the
# same paths under another root (a packaged copy) are none of its own.
uninstall:
	@test -f $(INSTALL_BUILD)/install_manifest.txt || \
		{ echo "make uninstall: nothing that make install put is recorded" >&2; exit 1; }
	@recorded=$$(cat $(INSTALL_BUILD)/install_destdir 2>/dev/null); \
	test "$$recorded" = "$(DESTDIR)" || { echo "make uninstall: make install put its files" \
		"under DESTDIR=\"$$recorded\", not \"$(DESTDIR)\"" >&2; exit 1; }
	sed 's|^|$(DESTDIR)|' $(INSTALL_BUILD)/install_manifest.txt | xargs -d '\n' rm -f --
	sed -n 's|^\(.*/klento\)/[^/]*$$|$(DESTDIR)\1|p' $(INSTALL_BUILD)/install_manifest.txt | \
		sort -u | xargs -r -d '\n' rmdir --ignore-fail-on-non-empty --
	rm $(INSTALL_BUILD)/install_manifest.txt $(INSTALL_BUILD)/install_destdir

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(DEMO_BUILD) $(INSTALL_BUILD) build-release build-clang
