# Thin wrapper over CMake.
BUILD ?= build
ASAN_BUILD ?= build-asan
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: all test unit asan demo demo-ra2 fuzz clean install package

all:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

# Every test, then the whole suite again under AddressSanitizer and UBSan. Stops before
# building when a package the tests need is missing, naming it: a pass has run them all.
test:
	@tests/check_packages.sh test
	@$(MAKE) --no-print-directory all
	cd $(BUILD) && ctest --output-on-failure --no-tests=error -j $(JOBS)
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DTOLVANE_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure --no-tests=error -j $(JOBS)

# The programs, the manual pages and the examples under $(DESTDIR)$(PREFIX).
install: all
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# A Debian package of the same, in $(BUILD); its dependencies are worked out by
# dpkg-shlibdeps from the libraries the programs link. Its times are those of the last
# commit (or SOURCE_DATE_EPOCH when set), so two builds of one commit give the same .deb.
SOURCE_DATE_EPOCH ?= $(shell git log -1 --format=%ct 2>/dev/null || echo 0)
export SOURCE_DATE_EPOCH
package:
	@tests/check_packages.sh package
	@$(MAKE) --no-print-directory all
	cd $(BUILD) && cpack -G DEB

# A fresh sample BBS, tonight's run on it in account mode with notices on board 1, and
# then what the run changed and who the next two weeks warn and de-rate, as the inspector
# shows it: `make demo` in RA 1.x files, `make demo-ra2` in RA 2.x ones.
DEMO_DIR = $(BUILD)/demo
DEMO_ENV = TOLVANE_DRIVE_C=$(abspath $(DEMO_DIR))/c RA='C:\RA'
DEMO_OPTIONS = /EA,1 /WA,2 /LA,3 /M1
INSPECT = $(DEMO_ENV) ./$(BUILD)/tolvane-inspect
demo: SAMPLE_FLAGS =
demo-ra2: SAMPLE_FLAGS = --ra2
demo demo-ra2: all
	./$(BUILD)/tolvane-sample-bbs $(SAMPLE_FLAGS) --force $(DEMO_DIR)
	@echo; echo "== Tonight's run: tolvane $(DEMO_OPTIONS)"; sleep 2
	@$(DEMO_ENV) ./$(BUILD)/tolvane $(DEMO_OPTIONS); rc=$$?; echo; echo "tolvane ended with exit code $$rc"
	@echo; echo "== Users the run changed: tolvane-inspect changes"
	@$(INSPECT) changes || true
	@echo; echo "== Notices posted: tolvane-inspect messages --text"
	@$(INSPECT) messages --text || true
	@echo; echo "== The activity log: tolvane-inspect log"
	@$(INSPECT) log || true
	@echo; echo "== The next two weeks: tolvane-inspect forecast $(DEMO_OPTIONS) --nights 14"
	@$(INSPECT) forecast $(DEMO_OPTIONS) --nights 14 || true

# libFuzzer targets, built with clang under ASan and UBSan in their own directory; each
# runs for FUZZ_SECONDS with its corpus kept in $(FUZZ_BUILD)/corpus.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_TARGETS = fuzz_command_line fuzz_config fuzz_user_pass fuzz_template fuzz_message_base fuzz_records
fuzz:
	cmake -S fuzz -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	@for t in $(FUZZ_TARGETS); do \
	  mkdir -p $(FUZZ_BUILD)/corpus/$$t $(FUZZ_BUILD)/findings; \
	  echo "== $$t for $(FUZZ_SECONDS) s"; \
	  ./$(FUZZ_BUILD)/$$t -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	    -artifact_prefix=$(FUZZ_BUILD)/findings/$$t- \
	    $(FUZZ_BUILD)/corpus/$$t fuzz/seeds/$$t > $(FUZZ_BUILD)/$$t.log 2>&1; rc=$$?; \
	  grep -E '^stat::number_of_executed_units' $(FUZZ_BUILD)/$$t.log; \
	  if [ $$rc -ne 0 ]; then tail -n 60 $(FUZZ_BUILD)/$$t.log; exit 1; fi; \
	done

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
