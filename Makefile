# Flipreel: `make run` installs what the program needs, builds it and plays the built-in demo;
# `make test` installs what the tests need too, builds and runs every test.

BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFLIPREEL_WERROR=ON
# What building and running the program needs (`make run`, `make build-program`, `make deb`).
PROGRAM_PACKAGES = cmake g++ make pkg-config libncurses-dev libsdl2-dev fonts-pc libfreetype-dev libpng-dev \
                   libgif-dev libarchive-dev scdoc
# What the tests and benchmarks need beside it (`make test`, `make build`).
TEST_PACKAGES = googletest libgtest-dev libbenchmark-dev tmux ncurses-term libx11-dev xvfb xdotool imagemagick \
                x11-apps ansilove groff-base man-db bash-completion
# flipreel-screen's casts played back by asciinema.
TEST_PACKAGES += asciinema
# The tests: python3 sets the terminal's descriptions non-blocking in one e2e test.
TEST_PACKAGES += python3
# The tests' diskette images (dosfstools and mtools make them) and archives.
TEST_PACKAGES += mtools dosfstools libarchive-tools zip
# The window on a Wayland display: weston nested in Xvfb.
TEST_PACKAGES += weston
# The web page's player and its test: Emscripten (whose optimiser needs acorn) and headless Chromium.
TEST_PACKAGES += emscripten node-acorn chromium
# The benchmarks' references beside them (`make bench`): gifsicle optimises the exported GIFs.
TEST_PACKAGES += gifsicle
DEBIAN_PACKAGES = $(PROGRAM_PACKAGES) $(TEST_PACKAGES)
SUDO = $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: deps deps-program build build-program run test bench fuzz sanitize tsan format format-check tidy clean deb web

# Installs what is missing of a list, waiting for another apt that holds the lock.
APT_GET = $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600
define install_missing
	@missing=""; for p in $(1); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  $(APT_GET) update -qq && $(APT_GET) install -y -qq $$missing; \
	fi
endef

deps:
	$(call install_missing,$(DEBIAN_PACKAGES))

deps-program:
	$(call install_missing,$(PROGRAM_PACKAGES))

build: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS) -DFLIPREEL_TESTS=ON -DFLIPREEL_BENCH=ON
	cmake --build $(BUILD) -j $(JOBS)

# The program alone, without the tests and benchmarks and what they need.
build-program: deps-program
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS) -DFLIPREEL_TESTS=OFF -DFLIPREEL_BENCH=OFF
	cmake --build $(BUILD) -j $(JOBS)

# The web page's player alone, configured for Emscripten in build-web/ (the machine, the program and
# the browser front-end only), and put beside $(BUILD)/flipreel-screen, whose export finds it there.
web: deps
	emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=MinSizeRel -DFLIPREEL_WERROR=ON
	cmake --build build-web -j $(JOBS)
	mkdir -p $(BUILD) && cp build-web/flipreel-web.js build-web/flipreel-web.wasm $(BUILD)/

run: build-program
	cd $(BUILD)/demo && ../flipreel

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

bench: build
	$(BUILD)/bench/flipreel_bench
	bash bench/run_system_bench.sh $(BUILD)
	bash bench/window_bench.sh $(BUILD)
	bash bench/gif_bench.sh $(BUILD)

# clang 16: std::source_location needs a newer clang than Debian's default 14.
FUZZ_PACKAGES = clang-16 libclang-rt-16-dev

fuzz: deps
	$(call install_missing,$(FUZZ_PACKAGES))
	cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++-16 -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFLIPREEL_FUZZ=ON -DFLIPREEL_TESTS=OFF -DFLIPREEL_BENCH=OFF -DFLIPREEL_WEB=OFF
	cmake --build build-fuzz -j $(JOBS)
	bash fuzz/run_all.sh build-fuzz $${FUZZ_SECONDS:-60}

sanitize: deps
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG='-O1 -g' -DFLIPREEL_SANITIZE=ON -DFLIPREEL_WERROR=ON -DFLIPREEL_BENCH=OFF -DFLIPREEL_WEB=OFF
	cmake --build build-asan -j $(JOBS)
	ctest --test-dir build-asan --output-on-failure -j $(JOBS)

# ThreadSanitizer over the tests of the parts that run threads: the key reader and its queue, the
# deferred opening of the audio device, the WAV recorder's writer, the SDL module's audio, and the walk
# of a drive against a folder swapped meanwhile. A report ends the process at once, so that the test
# fails. The terminal front-end's tests in a child on a pty are left out: ThreadSanitizer's runtime
# holds signals back until its own interception points, and a stop or end signal to the child then
# now and then waits past the test's limit.
TSAN_TESTS = '^(KeyReader|KeyQueue|DeferredAudio|WavRecorderTest|SdlModule|Beneath)\.'

tsan: deps
	cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG='-O1 -g' -DFLIPREEL_TSAN=ON -DFLIPREEL_WERROR=ON -DFLIPREEL_BENCH=OFF -DFLIPREEL_MAN=OFF
	cmake --build build-tsan -j $(JOBS) --target flipreel_tests
	TSAN_OPTIONS='halt_on_error=1 second_deadlock_stack=1' ctest --test-dir build-tsan --output-on-failure -j $(JOBS) -R $(TSAN_TESTS)

FORMAT_SOURCES = find src tests tools bench fuzz -name '*.cpp' -o -name '*.hpp'

format:
	$(FORMAT_SOURCES) | xargs clang-format -i

# Fails on any difference from the repository's .clang-format (Debian's clang-format, as `make format`).
format-check:
	@command -v clang-format >/dev/null || \
	  ($(APT_GET) update -qq && $(APT_GET) install -y -qq clang-format)
	$(FORMAT_SOURCES) | xargs clang-format --dry-run --Werror

# clang-tidy 16: the code uses std::source_location, which clang 14 cannot parse.
# The browser's own files are compiled by Emscripten only: the native compile commands lack them.
tidy: build
	@dpkg-query -W -f='$${Status}' clang-tidy-16 2>/dev/null | grep -q 'ok installed' || \
	  ($(APT_GET) update -qq && $(APT_GET) install -y -qq clang-tidy-16)
	find src -name '*.cpp' -not -path 'src/host/web/page_calls.cpp' -not -path 'src/host/web/web_host.cpp' \
	  -not -path 'src/host/web/page_media.cpp' -not -path 'src/host/web/page_font.cpp' \
	  -not -path 'src/frame/web_main.cpp' | xargs -P $(JOBS) -n 4 clang-tidy-16 -p $(BUILD) --quiet

# The Debian package, built from a copy of the tree in build-deb/ (dpkg-buildpackage writes beside
# the tree it builds), then checked by lintian. Not part of `make test`.
DEB_PACKAGES = debhelper dpkg-dev fakeroot lintian
# What debian/rules builds beside the program: the web page's player, and the unit tests with the
# fixtures' tools and terminal descriptions (their CMake file also builds a helper with Xlib).
DEB_PACKAGES += emscripten node-acorn googletest libgtest-dev dosfstools mtools zip libx11-dev python3 ncurses-term

deb: deps-program
	$(call install_missing,$(DEB_PACKAGES))
	rm -rf build-deb && mkdir -p build-deb/flipreel
	tar --exclude=./.git --exclude='./build*' --exclude=./.cache -cf - . | tar -C build-deb/flipreel -xf -
	cd build-deb/flipreel && dpkg-buildpackage -us -uc -b
	lintian --fail-on error build-deb/flipreel_*.changes
	@ls build-deb/*.deb

clean:
	rm -rf $(BUILD) build-asan build-tsan build-fuzz build-deb build-web
