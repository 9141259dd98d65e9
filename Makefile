# A thin front for CMake and its presets (CMakePresets.json: plain, asan,
# fuzz, bench). `make run ARGS="help"` builds and runs kavo; `make test`
# builds and runs every test, plain and under ASan+UBSan. The folders below
# are the presets' own; another one given here is used instead.
BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
BENCH_BUILD?= build-bench
JOBS       ?= $(shell nproc)
PREFIX     ?= /usr/local
FUZZ_SECONDS ?= 60
# WERROR=ON turns the warnings of the plain and sanitizer builds into errors
# (CI does); it takes effect when a build folder is first configured.
WERROR     ?= OFF
GENERATOR  := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")

.PHONY: all deps format format-check build run test test-fast test-asan fuzz bench install uninstall clean

all: build

# Installs missing Debian packages (see the script); a no-op once they are there.
deps:
	@./cmake/install_deps.sh

# Lays out every C++ file as clang-format writes it; format-check only looks.
format: deps
	git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format -i

format-check: deps
	@./cmake/check_format.sh

$(BUILD)/CMakeCache.txt: | deps
	cmake --preset plain -S . -B $(BUILD) $(GENERATOR) -DKAVO_WERROR=$(WERROR)

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@./$(BUILD)/kavo $(ARGS)

test-fast: build
	ctest --preset plain --test-dir $(BUILD) -j $(JOBS)

$(ASAN_BUILD)/CMakeCache.txt: | deps
	cmake --preset asan -S . -B $(ASAN_BUILD) $(GENERATOR) -DKAVO_WERROR=$(WERROR)

test-asan: deps $(ASAN_BUILD)/CMakeCache.txt
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ctest --preset asan --test-dir $(ASAN_BUILD) -j $(JOBS)

test: test-fast test-asan

$(FUZZ_BUILD)/CMakeCache.txt:
	cmake --preset fuzz -S . -B $(FUZZ_BUILD) $(GENERATOR)

# Runs every fuzz target for FUZZ_SECONDS on its corpus (fuzz/corpus/NAME);
# crashing inputs are kept in $(FUZZ_BUILD)/artifacts/NAME/.
fuzz: $(FUZZ_BUILD)/CMakeCache.txt
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	./cmake/run_fuzzers.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

$(BENCH_BUILD)/CMakeCache.txt: | deps
	cmake --preset bench -S . -B $(BENCH_BUILD) $(GENERATOR)

bench: $(BENCH_BUILD)/CMakeCache.txt
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	@for b in $(BENCH_BUILD)/*_bench; do echo "== $$b"; $$b; done
	@echo "== start-up"; ./bench/startup.sh $(BENCH_BUILD)/kavo

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# The manifest lists the installed paths without DESTDIR; give the same
# DESTDIR to uninstall as to install.
uninstall:
	@manifest=$(BUILD)/install_manifest.txt; \
	if [ ! -f "$$manifest" ]; then echo "nothing installed from $(BUILD)"; exit 0; fi; \
	while IFS= read -r f || [ -n "$$f" ]; do \
	  case "$$f" in "$(DESTDIR)"/*) ;; *) f="$(DESTDIR)$$f" ;; esac; \
	  rm -fv "$$f"; \
	done < "$$manifest"

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(BENCH_BUILD)
