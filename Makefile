# The two commands of a fresh machine: `make demo` and `make test`.
JOBS ?= $(shell nproc)
BUILD ?= build/release
TEST_BUILD ?= build/asan
FUZZ_BUILD ?= build/fuzz
BENCH_BUILD ?= build/bench
FUZZ_SECONDS ?= 60

.PHONY: all deps build demo test bench fuzz clean install-tools deb

all: build

deps:
	@scripts/install-deps.sh

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXA_TESTS=OFF >/dev/null
	@cmake --build $(BUILD) -j$(JOBS)

demo: build
	@scripts/demo.sh $(BUILD)

test: deps
	@cmake -S . -B $(TEST_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVEXA_SANITIZE=ON >/dev/null
	@cmake --build $(TEST_BUILD) -j$(JOBS)
	@cd $(TEST_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
		ctest --output-on-failure -j$(JOBS) --timeout 300

bench:
	@scripts/install-deps.sh --bench
	@cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DVEXA_TESTS=OFF -DVEXA_BENCH=ON >/dev/null
	@cmake --build $(BENCH_BUILD) -j$(JOBS) --target vexa_bench
	@$(BENCH_BUILD)/vexa_bench

fuzz: deps
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXA_TESTS=OFF -DVEXA_FUZZ=ON >/dev/null
	@cmake --build $(FUZZ_BUILD) -j$(JOBS)
	@scripts/run-fuzzers.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

clean:
	rm -rf build

# `make install [SAVER=path] [PREFIX=dir]`: installs a saver executable for this user (the demo
# saver, built as `make demo` builds it, when no SAVER is given); `vexa uninstall NAME` undoes it.
.PHONY: install
install: build
ifeq ($(SAVER),)
	@scripts/build-demo-saver.sh $(BUILD)
	@$(BUILD)/vexa install build/demo/demo.scr --name vexa-demo $(if $(PREFIX),--prefix "$(PREFIX)")
else
	@$(BUILD)/vexa install "$(SAVER)" $(if $(PREFIX),--prefix "$(PREFIX)")
endif

# `make install-tools [PREFIX=dir]`: the programs, manual pages and bash completion (default
# /usr/local; DESTDIR is honoured). The lock's programs go to PREFIX/libexec/vexa, where an
# installed vexa-saver looks for them.
PREFIX ?= /usr/local
TOOLS_BUILD ?= build/install
install-tools: deps
	@cmake -S . -B $(TOOLS_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXA_TESTS=OFF -DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null
	@cmake --build $(TOOLS_BUILD) -j$(JOBS)
	@cmake --install $(TOOLS_BUILD) --strip

# `make deb`: a Debian package of the same files under /usr (build/deb/vexa_VERSION_ARCH.deb),
# checked with lintian.
DEB_BUILD ?= build/deb
deb:
	@scripts/install-deps.sh --package
	@cmake -S . -B $(DEB_BUILD) -DCMAKE_BUILD_TYPE=Release -DVEXA_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
	@cmake --build $(DEB_BUILD) -j$(JOBS)
	@cd $(DEB_BUILD) && cpack -G DEB >/dev/null
	@lintian --fail-on error $(DEB_BUILD)/vexa_*.deb
	@ls $(DEB_BUILD)/vexa_*.deb
