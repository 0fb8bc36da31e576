# Vorendal Media Player: set-up, build, run and test on Debian 12.
#
#   make run    install what is missing, build, start the player (needs a display)
#   make test   install what is missing (test tools too), build, run all tests
#   make asan   the same tests on a build with AddressSanitizer and UBSan (build-asan/)
#   make build  install and build only
#
# Packages are installed with apt-get (through sudo when not root), and only when dpkg reports
# one of them missing: on a machine that has them all, apt is not run at all.

# ---- Debian packages: add here -------------------------------------------------------------
# To build and run the player (xdg-utils: the shop button opens the page in the browser;
# fonts-liberation2: Liberation Sans, the windows' default font, whose widths fit the captions;
# FluidSynth and a General MIDI SoundFont play MIDI files).
# (GoogleTest too: the build configures the tests as well.)
DEB_BUILD := build-essential cmake ninja-build pkg-config \
             qt6-base-dev libqt6opengl6-dev libmpv-dev libgl1-mesa-dri fonts-dejavu-core \
             fonts-liberation2 libxcb1-dev xdg-utils libfluidsynth-dev timgm6mb-soundfont \
             libgtest-dev libgmock-dev googletest
# To run the tests: a virtual X server, window manager, tray host and the X tools that drive
# them; a sound server and its recorder; screenshots of failing desktop tests.
DEB_TEST := xvfb xauth openbox trayer xdotool x11-utils \
            pulseaudio pulseaudio-utils imagemagick
# --------------------------------------------------------------------------------------------

BUILD_DIR ?= build
ASAN_DIR ?= build-asan
JOBS ?= $(shell nproc 2>/dev/null || echo 4)
CMAKE_FLAGS ?=

# The tests' environment: no session bus (with dbus-x11 installed every Qt program would start a
# stray dbus-daemon of its own).
TEST_ENV := DBUS_SESSION_BUS_ADDRESS=disabled:
# Sanitizer settings of the asan run. LeakSanitizer is off: Qt, Mesa and libmpv keep allocations
# for the life of the process that it would report by the hundred. tools/*.supp hold the
# suppressions for faults found in libraries outside this project.
ASAN_ENV := ASAN_OPTIONS=detect_leaks=0:suppressions=$(CURDIR)/tools/asan.supp \
            UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=$(CURDIR)/tools/ubsan.supp

SUDO := $(if $(filter 0,$(shell id -u)),,sudo)

.PHONY: run test asan build deps deps-test configure display clean
# The steps depend on each other in order: install, configure, build, test.
.NOTPARALLEL:

# deps-install PACKAGES: installs those of PACKAGES that dpkg does not report installed.
define deps-install
	@missing=""; \
	for p in $(1); do \
	  dpkg-query -W -f='$${Status}\n' "$$p" 2>/dev/null | grep -q '^install ok installed$$' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing Debian packages:$$missing"; \
	  if [ -n "$(SUDO)" ] && ! command -v sudo >/dev/null; then \
	    echo "make: these packages are missing and sudo is not installed; as root run: apt-get install$$missing" >&2; exit 1; \
	  fi; \
	  $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get update -q && \
	  $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get install -y -q $$missing; \
	fi
endef

deps:
	$(call deps-install,$(DEB_BUILD))

deps-test:
	$(call deps-install,$(DEB_BUILD) $(DEB_TEST))

# Configures once; ninja re-runs cmake by itself when a CMakeLists.txt changes.
$(BUILD_DIR)/build.ninja:
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

$(ASAN_DIR)/build.ninja:
	cmake -S . -B $(ASAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKTQ_SANITIZE=ON $(CMAKE_FLAGS)

configure: deps $(BUILD_DIR)/build.ninja

build: configure
	ninja -C $(BUILD_DIR) -j $(JOBS)

# Said first, in one line, before anything is installed or built.
display:
	$(if $(DISPLAY)$(WAYLAND_DISPLAY),,$(error no display (DISPLAY and WAYLAND_DISPLAY are empty); on a machine without one use: xvfb-run make run))
	@true

run: display
	$(MAKE) --no-print-directory build
	./$(BUILD_DIR)/vorendal-player

test: deps-test $(BUILD_DIR)/build.ninja
	ninja -C $(BUILD_DIR) -j $(JOBS)
	$(TEST_ENV) ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

asan: deps-test $(ASAN_DIR)/build.ninja
	ninja -C $(ASAN_DIR) -j $(JOBS)
	$(TEST_ENV) $(ASAN_ENV) ctest --test-dir $(ASAN_DIR) --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR)
