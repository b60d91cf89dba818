# Rasterra: top-level commands. `make run` and `make test` work alone on a
# fresh Debian 12 machine: they install what is missing, build, then act.

BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
PREFIX ?= /usr/local
JOBS ?= $(shell nproc)
SANITIZE ?= 0
FUZZ_SECONDS ?= 180

ifeq ($(SANITIZE),1)
  BUILD_DIR := build-sanitize
  CMAKE_EXTRA := -DRASTERRA_SANITIZE=ON -DRASTERRA_BUILD_BENCH=OFF
endif

# Debian packages that building, running, testing and benchmarking need.
PACKAGES := build-essential cmake ninja-build pkg-config python3 python3-yaml \
  libjpeg62-turbo-dev libpng-dev zlib1g-dev libtiff-dev libgif-dev libopenjp2-7-dev \
  libfreetype-dev libfontconfig-dev fonts-dejavu-core \
  qt6-base-dev qt6-multimedia-dev qt6-svg-dev libgl-dev \
  libgtest-dev libgmock-dev libbenchmark-dev \
  clang libclang-rt-14-dev \
  imagemagick libtiff-tools libjpeg-turbo-progs libpng-tools giflib-tools netpbm libvips-tools hyperfine time \
  xvfb xauth xdotool desktop-file-utils appstream scdoc man-db dpkg-dev file \
  librsvg2-bin shared-mime-info zsh ccache \
  libdeflate-dev pngcheck \
  libwebp-dev libavif-dev libheif-dev libjxl-dev libraw-dev webp libavif-bin libheif-examples libjxl-tools libraw-bin \
  libexiv2-dev liblcms2-dev libimage-exiftool-perl exiv2 liblcms2-utils

# Debian packages that building and installing need: `make install` and
# `make package` install only these. `make deps` installs PACKAGES, which
# holds them all and the tools for running the tests, benchmarks and examples.
BUILD_PACKAGES := build-essential cmake ninja-build pkg-config \
  libjpeg62-turbo-dev libpng-dev zlib1g-dev libtiff-dev libgif-dev libopenjp2-7-dev \
  libfreetype-dev libfontconfig-dev fonts-dejavu-core \
  qt6-base-dev qt6-multimedia-dev qt6-svg-dev libgl-dev \
  libdeflate-dev libwebp-dev libavif-dev libheif-dev libjxl-dev libraw-dev \
  scdoc librsvg2-bin dpkg-dev file
BUILD_PACKAGES += libexiv2-dev liblcms2-dev
PACKAGES += $(BUILD_PACKAGES) lintian parallel

# Installs and packages are release builds with Debian's hardening flags, in
# folders of their own: the package's for the prefix /usr, where it installs.
RELEASE_DIR ?= build-release
PACKAGE_DIR ?= build-deb
RELEASE_FLAGS := -DCMAKE_BUILD_TYPE=Release -DRASTERRA_HARDEN=ON -DRASTERRA_BUILD_TESTS=OFF -DRASTERRA_BUILD_BENCH=OFF

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

# A compiler cache, where installed, makes rebuilds cheap; paths are hashed
# relative to the tree, so clones and worktrees of it share the cache.
ifneq ($(shell command -v ccache 2>/dev/null),)
  CMAKE_EXTRA += -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache
  export CCACHE_BASEDIR ?= $(CURDIR)
  export CCACHE_NOHASHDIR ?= 1
endif

.PHONY: all deps build-deps build run test bench fuzz install package clean screenshots

all: build

deps: DEPS := $(PACKAGES)
build-deps: DEPS := $(BUILD_PACKAGES)
deps build-deps:
	@missing=$$(for p in $(DEPS); do \
	  dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing:" $$missing; \
	  $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get update -q && \
	  $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $$missing; \
	fi

$(BUILD_DIR)/build.ninja:
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DCMAKE_INSTALL_PREFIX=$(PREFIX) $(CMAKE_EXTRA)

build: deps $(BUILD_DIR)/build.ninja
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	$(BUILD_DIR)/bin/rasterra

# Every window rendered offscreen, in a realistic state, to docs/screenshots.
screenshots: build
	QT_QPA_PLATFORM=offscreen $(BUILD_DIR)/tests/render_screenshots docs/screenshots

# Sanitized test and fuzz runs: undefined behaviour stops the run instead of
# printing a warning; an allocation too large to have returns null, as the
# code expects of malloc; fontconfig's lifelong configuration is no leak.
export UBSAN_OPTIONS ?= halt_on_error=1:print_stacktrace=1
export ASAN_OPTIONS ?= allocator_may_return_null=1
export LSAN_OPTIONS ?= suppressions=$(CURDIR)/tests/sanitizer/lsan.supp

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS) --timeout 300

bench: build
	@for b in $(BUILD_DIR)/bench/*_bench; do echo "== $$b"; $$b --benchmark_min_time=0.5 || exit 1; done
	@if [ -x bench/compare.sh ]; then bench/compare.sh $(BUILD_DIR)/bin/rasterra-cli; fi
	bench/forged_memory.sh $(BUILD_DIR)/bin/rasterra-cli

fuzz: deps
	cmake -S . -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRASTERRA_FUZZ=ON -DRASTERRA_BUILD_BENCH=OFF \
	  -DRASTERRA_BUILD_TESTS=OFF -DRASTERRA_BUILD_GUI=OFF
	cmake --build build-fuzz -j $(JOBS)
	@for f in build-fuzz/fuzz/*_fuzzer; do \
	  name=$$(basename $$f _fuzzer); mkdir -p build-fuzz/corpus/$$name; \
	  echo "== $$name for $(FUZZ_SECONDS) s"; \
	  $$f -max_total_time=$(FUZZ_SECONDS) -rss_limit_mb=4096 -max_len=262144 \
	    -artifact_prefix=build-fuzz/ build-fuzz/corpus/$$name tests/fuzz/seeds/$$name || exit 1; \
	done

# DESTDIR, when set, is prepended to every installed path (staged installs).
install: build-deps
	cmake -S . -B $(RELEASE_DIR) -G Ninja $(RELEASE_FLAGS) -DCMAKE_INSTALL_PREFIX=$(PREFIX)
	cmake --build $(RELEASE_DIR) -j $(JOBS)
	DESTDIR=$(DESTDIR) cmake --install $(RELEASE_DIR) --strip

# A Debian package of what install installs, under /usr:
# $(PACKAGE_DIR)/rasterra_<version>_<arch>.deb, checked with lintian where it is installed.
package: build-deps
	cmake -S . -B $(PACKAGE_DIR) -G Ninja $(RELEASE_FLAGS) -DCMAKE_INSTALL_PREFIX=/usr
	cmake --build $(PACKAGE_DIR) -j $(JOBS)
	cd $(PACKAGE_DIR) && cpack -G DEB
	@ls $(PACKAGE_DIR)/rasterra_*.deb
	@if command -v lintian >/dev/null; then lintian --fail-on error,warning $(PACKAGE_DIR)/rasterra_*.deb; fi

clean:
	rm -rf build build-sanitize build-fuzz $(RELEASE_DIR) $(PACKAGE_DIR)
