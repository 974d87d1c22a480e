# Toddle: `make run` builds and runs the saver, `make test` builds and passes every test.
# Each target first installs the Debian packages its purpose needs and the machine misses
# (tools/deps.sh with the groups of tools/packages.txt): make run the Windows saver's, make
# run-native the Linux program's, make run-web the page's, make test every group.
.PHONY: all deps native windows scr web test test-native test-windows test-dist dist-again check-links \
  run run-native run-web install bench soak soak-wayland fuzz clean dist msi deb hack-release docs

JOBS ?= 2
MAKEFLAGS += --no-print-directory

# Packages by purpose: deps-GROUP installs that group of tools/packages.txt; deps, every group.
DEPS_GROUPS := windows native web release tests bench fuzz
DEPS_TARGETS := $(addprefix deps-,$(DEPS_GROUPS))
.PHONY: $(DEPS_TARGETS)
deps:
	@bash tools/deps.sh
$(DEPS_TARGETS):
	@bash tools/deps.sh $(patsubst deps-%,%,$@)

# One recipe at a time in each build tree: whatever configures or builds build/NAME holds
# build/NAME.lock while it does, so that neither make -j nor a second make in the same clone
# has two recipes at work in one tree. Use: @$(call in_tree,NAME) 'COMMANDS'.
in_tree = mkdir -p build && flock build/$(1).lock sh -c

all: native windows

native: deps-native
	@$(call in_tree,native) 'cmake --preset native >/dev/null && cmake --build build/native -j$(JOBS)'

windows: deps-windows
	@$(call in_tree,windows) 'cmake --preset windows >/dev/null && cmake --build build/windows -j$(JOBS)'

# toddle.scr alone (what make run and the downloads need), in the windows tree.
scr: deps-windows
	@$(call in_tree,windows) 'cmake --preset windows >/dev/null && cmake --build build/windows -j$(JOBS) --target toddle'

# The browser page, build/web/toddle.html: one self-contained file (the program as WebAssembly
# and the pictures inside), built with Debian's emscripten (tools/web/emscripten.sh).
# Built for size (-Os): the page is smaller, and the browser has less code to compile again,
# optimised, once the program's ticks have made it hot (that compiling is most of what the
# page costs beyond its drawing in its first minute).
web: deps-web
	@$(call in_tree,web) 'bash tools/web/emscripten.sh emcmake cmake -S . -B build/web -DCMAKE_BUILD_TYPE=MinSizeRel >/dev/null && \
	  bash tools/web/emscripten.sh cmake --build build/web -j$(JOBS)'

# The suites. The native tests include the browser page's (web.*), so the page is built first.
# End-to-end tests run the real toddle.scr under Wine, one at a time on one display; the
# installer's (msi.*) install the release's MSI, so it is made first. The release checks
# compare the downloads and the package with the same made again (dist-again).
# The links of the README and the docs are checked first: a broken one fails the run.
native_suite = ctest --preset native -j$(JOBS)
windows_suite = bash tools/wine/prefix.sh && bash tools/wine/with-display.sh ctest --preset windows
release_suite = bash tools/dist/check.sh build/dist build/dist-again
# The tests install every group.
TEST_DEPS := deps

check-links:
	@/usr/bin/python3 tools/check_links.py

test-native: check-links $(TEST_DEPS) native web
	@$(native_suite)

test-windows: $(TEST_DEPS) windows msi
	@$(windows_suite)

test-dist: $(TEST_DEPS) dist deb dist-again
	@$(release_suite)

# Everything is built first, side by side under make -j (each tree by one recipe at a time);
# then the suites run one after another, so that no suite's deadlines share the machine with
# another suite.
test: check-links $(TEST_DEPS) native web windows dist deb dist-again
	@$(native_suite)
	@$(windows_suite)
	@$(release_suite)

# The release made a second time, for the release checks: the hack built in another tree, the
# page too, and the downloads and the package from them into build/dist-again.
dist-again: deps-release deps-native deps-web scr
	@$(call in_tree,release-again) 'cmake -S . -B build/release-again -DCMAKE_BUILD_TYPE=Release -DTODDLE_X11=ON >/dev/null && \
	  cmake --build build/release-again -j$(JOBS) --target toddle toddle-idle toddle-settings && \
	  strip -o build/release-again/toddle.stripped build/release-again/toddle && \
	  strip -o build/release-again/toddle-idle.stripped build/release-again/toddle-idle && \
	  strip -o build/release-again/toddle-settings.stripped build/release-again/toddle-settings'
	@$(call in_tree,web-again) 'bash tools/web/emscripten.sh emcmake cmake -S . -B build/web-again -DCMAKE_BUILD_TYPE=MinSizeRel >/dev/null && \
	  bash tools/web/emscripten.sh cmake --build build/web-again -j$(JOBS)'
	@bash tools/dist/dist.sh $(VERSION) build/windows/toddle.scr build/release-again/toddle.stripped \
	  build/release-again/toddle-idle.stripped build/release-again/toddle-settings.stripped src/app/hack/toddle.xml src/app/hack/toddle.6 \
	  build/web-again/toddle.html build/dist-again >/dev/null
	@bash tools/dist/deb.sh $(VERSION) build/release-again/toddle.stripped build/release-again/toddle-idle.stripped \
	  build/release-again/toddle-settings.stripped src/app/hack/toddle.xml src/app/hack/toddle.6 src/app/hack/toddle.desktop build/release-again/share \
	  build/dist-again >/dev/null

# With a display: the saver runs there until the mouse moves. Without one: it runs on a
# virtual display for about 25 seconds and is recorded into build/demo/toddle.gif.
run: scr
	@bash tools/wine/prefix.sh
	@if [ -n "$$DISPLAY" ] && xdpyinfo >/dev/null 2>&1; then \
	  bash tools/wine/run-saver.sh build/windows/toddle.scr; \
	else \
	  mkdir -p build/demo && \
	  bash tools/wine/record.sh build/demo/toddle.gif 25 build/windows/toddle.scr /s; \
	fi

# The Linux hack (build/native/toddle) in a window of its own: with a display, there until a
# key, a click or moving the mouse ends it; without one, recorded on a virtual display for about
# 25 seconds into build/demo/toddle-native.gif.
run-native: deps-native
	@$(call in_tree,native) 'cmake --preset native >/dev/null && cmake --build build/native -j$(JOBS) --target toddle'
	@if [ -n "$$DISPLAY" ] && xdpyinfo >/dev/null 2>&1; then \
	  build/native/toddle; \
	else \
	  bash tools/x11/record.sh build/demo/toddle-native.gif 25 build/native/toddle; \
	fi

# The browser page: with a display, opened in Chromium (a window of its own, full screen from
# its Full screen button); without one, recorded from a headless Chromium for about 25 seconds
# into build/demo/toddle-web.gif.
run-web: web
	@if [ -n "$$DISPLAY" ] && xdpyinfo >/dev/null 2>&1; then \
	  chromium --user-data-dir="$(CURDIR)/build/web/profile" --no-first-run "file://$(CURDIR)/build/web/toddle.html"; \
	else \
	  mkdir -p build/demo && /usr/bin/python3 tools/web/record.py build/web/toddle.html build/demo/toddle-web.gif 25; \
	fi

# The Linux hack, built for release, where Debian's screen-saver daemon finds it:
# $(PREFIX)/libexec/xscreensaver/toddle and $(PREFIX)/share/xscreensaver/config/toddle.xml,
# and its entry for the MATE screen saver, $(PREFIX)/share/applications/screensavers/toddle.desktop,
# under $(DESTDIR) when it is set (for packaging).
PREFIX ?= /usr
install: hack-release
	@$(call in_tree,release) 'DESTDIR="$(DESTDIR)" cmake --install build/release --prefix "$(PREFIX)" --strip'

# A million ticks of the animation on the headless model, invariants checked after each one.
# Built without sanitizers so that its memory figures are the program's own.
soak: deps-native
	@$(call in_tree,soak) 'cmake -S . -B build/soak -DCMAKE_BUILD_TYPE=Release >/dev/null && \
	  cmake --build build/soak -j$(JOBS) --target toddle-soak'
	build/soak/toddle-soak 1000000

# Screens that change for MINUTES minutes while the saver runs, on a sway nested in a headless
# one and then on KWin (tests/wayland/screen_change_test.cpp, whose short run is part of make
# test): outputs come, go and change scale at random (the seed is printed; TODDLE_SOAK_SEED
# replays it); after each change every output is black but one, which shows the saver; the
# hack's heap at the end is where it was after the first third of the run; SIGTERM ends it
# with status 0.
MINUTES ?= 30
soak-wayland: deps-native deps-tests
	@$(call in_tree,native) 'cmake --preset native >/dev/null && cmake --build build/native -j$(JOBS) --target toddle_wayland_tests'
	TODDLE_SOAK_SECONDS=$$(( $(MINUTES) * 60 )) build/native/toddle_wayland_tests --gtest_filter='*ScreenChanges.*'

# Whole-process figures of toddle.scr under Wine beside two floors built the same way (a lean
# animator for CPU, a blank saver for start-up, memory and exit), then one animation tick
# natively: benchmarks/bench.sh; then the Linux hack's CPU time with the X server's and its
# peak memory, at 1920 x 1080 and 3840 x 2160, beside the screen-saver daemon's deco:
# benchmarks/bench_hack.sh; then the X11 covers' CPU (toddle --x11 --fullscreen on two
# monitors) with the X server's, beside the figures recorded for the covers before:
# benchmarks/bench_covers.sh; then the idle watcher's wake-ups, CPU and peak memory while it waits
# and its time from the idle event to the saver's first drawing: benchmarks/bench_idle.sh; then
# on Wayland with the compositor's and its peak memory, on two outputs of 1920 x 1080 and two
# of 3840 x 2160 at scale 2, beside a lean animator: benchmarks/bench_wayland.sh; then its
# wake-ups while an output shows it and while none does (frame callbacks unanswered, the last
# output gone), against the tests' stand-in compositor: benchmarks/unseen_wakeups.cpp; then the
# browser page's CPU in Chromium's renderer and GPU processes beside a lean page, at ratio 1
# and 2: benchmarks/bench_web.py. BENCH_SECONDS is the CPU measuring time per run, BENCH_RUNS
# the number of runs of each saver (medians are shown); BENCH_WEB_RUNS the browser's, more
# since a browser's CPU moves more between runs. The method and the figures: docs/performance.md.
BENCH_SECONDS ?= 20
BENCH_RUNS ?= 3
BENCH_WEB_RUNS ?= 7
bench: deps-native deps-bench windows web
	@$(call in_tree,bench) 'cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DTODDLE_X11=ON -DTODDLE_WAYLAND=ON >/dev/null && \
	  cmake --build build/bench -j$(JOBS) --target toddle_tick_bench toddle toddle-idle lean_wayland first_frame unseen_wakeups'
	@bash benchmarks/bench.sh --seconds $(BENCH_SECONDS) --runs $(BENCH_RUNS) build/windows build/bench
	@bash benchmarks/bench_hack.sh --seconds $(BENCH_SECONDS) --runs $(BENCH_RUNS) build/bench
	@bash benchmarks/bench_covers.sh --seconds $(BENCH_SECONDS) --runs $(BENCH_RUNS) build/bench
	@bash benchmarks/bench_idle.sh --seconds $(BENCH_SECONDS) --runs $(BENCH_RUNS) build/bench
	@bash benchmarks/bench_wayland.sh --seconds $(BENCH_SECONDS) --runs $(BENCH_RUNS) build/bench
	@build/bench/benchmarks/unseen-wakeups --seconds $(BENCH_SECONDS) build/bench/toddle
	@/usr/bin/python3 benchmarks/bench_web.py --seconds $(BENCH_SECONDS) --runs $(BENCH_WEB_RUNS) build/web/toddle.html

# libFuzzer over the command-line path, from the committed seed corpus, then over what a
# Wayland compositor sends (the client against the tests' stand-in compositor), each
# FUZZ_SECONDS long.
FUZZ_SECONDS ?= 180
fuzz: deps-native deps-fuzz
	@$(call in_tree,fuzz) 'cmake -S . -B build/fuzz -DTODDLE_FUZZ=ON -DTODDLE_WAYLAND=ON -DCMAKE_C_COMPILER=clang \
	  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null && \
	  cmake --build build/fuzz -j$(JOBS) --target toddle_command_line_fuzz toddle_wayland_client_fuzz'
	@mkdir -p build/fuzz/corpus build/fuzz/wayland-corpus
	build/fuzz/toddle_command_line_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=256 \
	  build/fuzz/corpus tests/fuzz/corpus
	build/fuzz/toddle_wayland_client_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=512 -len_control=20 -timeout=30 \
	  -rss_limit_mb=4096 build/fuzz/wayland-corpus tests/fuzz/wayland-corpus

# Releases: the downloads (zip and installer for Windows, tarball for Linux, zip of the browser page,
# SHA256SUMS) and the Debian package of the hack, reproducibly, into build/dist (tools/dist;
# docs/releases.md). VERSION is the release's version, written once in the file VERSION, which
# CMake reads too (cmake/version.cmake: toddle.scr's version block, the settings window); the
# release checks hold the downloads, the installer and toddle.scr's version block to it.
VERSION := $(strip $(file <VERSION))
hack-release: deps-native
	@$(call in_tree,release) 'cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DTODDLE_X11=ON >/dev/null && \
	  cmake --build build/release -j$(JOBS) --target toddle toddle-idle toddle-settings && \
	  strip -o build/release/toddle.stripped build/release/toddle && \
	  strip -o build/release/toddle-idle.stripped build/release/toddle-idle && \
	  strip -o build/release/toddle-settings.stripped build/release/toddle-settings'

dist: deps-release scr hack-release web
	@bash tools/dist/dist.sh $(VERSION) build/windows/toddle.scr build/release/toddle.stripped \
	  build/release/toddle-idle.stripped build/release/toddle-settings.stripped src/app/hack/toddle.xml src/app/hack/toddle.6 build/web/toddle.html build/dist

# The Windows installer alone, as make dist makes it (the same bytes), for the Windows suite.
msi: deps-release scr
	@bash tools/dist/msi.sh $(VERSION) build/windows/toddle.scr build/dist/toddle-$(VERSION)-windows-x64.msi

deb: deps-release hack-release
	@bash tools/dist/deb.sh $(VERSION) build/release/toddle.stripped build/release/toddle-idle.stripped \
	  build/release/toddle-settings.stripped src/app/hack/toddle.xml src/app/hack/toddle.6 src/app/hack/toddle.desktop build/release/share \
	  build/dist

# The pictures the README and the docs show (docs/): a few seconds of the saver, recorded as
# make run records it and cut to the middle of the screen; the settings dialog; the Linux hack
# in the screen-saver daemon's window (a screenshot its test takes); the Linux settings window.
docs: deps-tests windows native
	@mkdir -p build/docs
	@TODDLE_RECORD_SCALE=50 bash tools/wine/record.sh build/docs/saver.gif 7 build/windows/toddle.scr /s
	@convert build/docs/saver.gif -coalesce -crop 320x220+96+70 +repage -layers Optimize docs/toddle.gif
	@bash tools/wine/desktop-shot.sh build/docs/desktop.png build/windows/toddle.scr /c
	@blue=$$(convert build/docs/desktop.png -format '%[pixel:p{500,300}]' info:) && \
	  box=$$(convert build/docs/desktop.png -fuzz 3% -fill black -opaque "$$blue" -trim -format '%wx%h%O' info:) && \
	  convert build/docs/desktop.png -crop "$$box" +repage docs/settings.png
	@TODDLE_X11_SHOTS=$(CURDIR)/build/docs build/native/toddle_x11_tests --gtest_filter='DaemonTest.*' >/dev/null
	@convert build/docs/daemon.png -resize 50% docs/linux-daemon.png
	@bash tools/x11/settings-shot.sh docs/linux-settings.png build/native/toddle-settings
	@ls -l docs

clean:
	rm -rf build/native build/windows build/web build/bench build/soak build/fuzz build/demo build/release build/release-again build/web-again build/dist build/dist-again build/windows-again \
	  build/installer-test

# The picture set: redraws every file under src/program/saver/pictures with tools/art, and lays
# them out for review on build/contact-sheet.png.
.PHONY: pictures contact-sheet
pictures: deps-native
	@$(call in_tree,native) 'cmake --preset native >/dev/null && cmake --build build/native -j$(JOBS) --target toddle-art'
	build/native/tools/art/toddle-art --out src/program/saver/pictures

contact-sheet: deps-native
	@$(call in_tree,native) 'cmake --preset native >/dev/null && cmake --build build/native -j$(JOBS) --target toddle-art'
	build/native/tools/art/toddle-art --contact-sheet build/contact-sheet.png --pictures src/program/saver/pictures
