# Entry points of the project: make build | test | demo | demo-wine | clean.
# Everything starts with scripts/bootstrap, which installs what is missing.
SHELL := /bin/bash
PRESETS := native native-asan win32 win64
CTEST := ctest --output-on-failure --timeout 600 -j $(shell nproc)

.PHONY: all bootstrap build test test-native test-asan test-wine demo demo-wine clean
all: build

bootstrap:
	@scripts/bootstrap

# Configure each preset once (later builds re-configure themselves when
# needed), then build it. The win presets come before any Wine test.
build: bootstrap
	@set -e; for preset in $(PRESETS); do \
	  [[ -f build/$$preset/build.ninja ]] || cmake --preset $$preset >/dev/null; \
	  echo "== building $$preset"; \
	  cmake --build build/$$preset; \
	done

# Every group runs even when an earlier one failed; any failure fails make.
test: build
	@failed=; \
	$(MAKE) --no-print-directory test-native || failed="$$failed native"; \
	$(MAKE) --no-print-directory test-asan || failed="$$failed native-asan"; \
	$(MAKE) --no-print-directory test-wine || failed="$$failed wine"; \
	if [[ -n $$failed ]]; then echo "== FAILED:$$failed"; exit 1; fi; \
	echo "== all tests passed"

test-native:
	@echo "== tests: native (unit, e2e, fuzz)"
	$(CTEST) --test-dir build/native -L 'unit|e2e|fuzz'

test-asan:
	@echo "== tests: native-asan (unit, e2e)"
	$(CTEST) --test-dir build/native-asan -L 'unit|e2e'

test-wine:
	@echo "== tests: Wine GUI (one harness session)"
	SFX_WINE_REQUIRED=1 scripts/wine-suite ctest --output-on-failure --timeout 600 \
	  --test-dir build/native -L wine

demo: build
	@scripts/demo

demo-wine: build
	@scripts/demo --wine

clean:
	rm -rf $(addprefix build/,$(PRESETS))
