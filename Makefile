# Entry points of the project: make build | test | test-quick | demo |
# demo-wine | clean.
# Everything starts with scripts/bootstrap, which installs what is missing.
SHELL := /bin/bash
PRESETS := native native-asan win32 win64
# Where the preset folders go; another root (make test BUILD_ROOT=build/mine)
# keeps a private set of builds apart from the shared one.
BUILD_ROOT := build
# The end-to-end tests build self-extractors around the stubs of this root.
export SFX_STUB32 := $(abspath $(BUILD_ROOT))/win32/sfxstub32.exe
export SFX_STUB64 := $(abspath $(BUILD_ROOT))/win64/sfxstub64.exe
# In the whole suite a test that finds no stub fails instead of skipping.
export SFX_REQUIRE_STUBS := 1
CTEST := ctest --output-on-failure --timeout 600 -j $(shell nproc)

.PHONY: all bootstrap build test test-quick run-groups test-native test-asan test-wine test-vm \
  demo demo-wine clean
all: build

bootstrap:
	@scripts/bootstrap

# Configure each preset once (later builds re-configure themselves when
# needed), then build it. The win presets come before any Wine test.
build: bootstrap
	@set -e; for preset in $(PRESETS); do \
	  [[ -f $(BUILD_ROOT)/$$preset/build.ninja ]] || \
	    cmake --preset $$preset -B $(BUILD_ROOT)/$$preset --no-warn-unused-cli \
	      -DSFX_WIN64_DIR=$(abspath $(BUILD_ROOT))/win64 >/dev/null; \
	  echo "== building $$preset"; \
	  cmake --build $(BUILD_ROOT)/$$preset; \
	done

# Every group runs even when an earlier one failed; any failure fails make.
# test-quick leaves out the VM group (the 32-bit stub under 32-bit Wine).
QUICK_GROUPS := native asan wine
test: build
	@$(MAKE) --no-print-directory run-groups GROUPS="$(QUICK_GROUPS) vm"
test-quick: build
	@$(MAKE) --no-print-directory run-groups GROUPS="$(QUICK_GROUPS)"
run-groups:
	@failed=; \
	for group in $(GROUPS); do \
	  $(MAKE) --no-print-directory test-$$group || failed="$$failed $$group"; \
	done; \
	if [[ -n $$failed ]]; then echo "== FAILED:$$failed"; exit 1; fi; \
	echo "== all tests passed"

test-native:
	@echo "== tests: native (unit, e2e, fuzz)"
	$(CTEST) --test-dir $(BUILD_ROOT)/native -L 'unit|e2e|fuzz'

test-asan:
	@echo "== tests: native-asan (unit, e2e)"
	$(CTEST) --test-dir $(BUILD_ROOT)/native-asan -L 'unit|e2e'

test-wine:
	@echo "== tests: Wine GUI (one harness session)"
	SFX_WINE_REQUIRED=1 scripts/wine-suite ctest --output-on-failure --timeout 600 \
	  --test-dir $(BUILD_ROOT)/native -L wine

test-vm:
	@echo "== tests: the 32-bit stub under 32-bit Wine in a VM"
	scripts/vm-suite $(BUILD_ROOT)

demo: build
	@SFX_BUILD_ROOT=$(BUILD_ROOT) scripts/demo

demo-wine: build
	@SFX_BUILD_ROOT=$(BUILD_ROOT) scripts/demo --wine

clean:
	rm -rf $(addprefix $(BUILD_ROOT)/,$(PRESETS)) $(BUILD_ROOT)/demo
