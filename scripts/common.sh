# Shared by scripts/run and scripts/test: building, Xvfb and Wine prefixes.
# Sourced, not run.

REPO=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${MIRVAK_BUILD_ROOT:-$REPO/build}
WINE64=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
JOBS=$(nproc)

# What is kept across clones on this machine: the third-party libraries'
# builds (scripts/build-deps) and the compilers' output (ccache).  Under
# /var/cache when we may write there, else in the user's cache directory.
if [ -z "${MIRVAK_CACHE:-}" ]; then
  if [ -w /var/cache ]; then
    MIRVAK_CACHE=/var/cache/mirvak
  else
    MIRVAK_CACHE=${XDG_CACHE_HOME:-$HOME/.cache}/mirvak
  fi
fi
export MIRVAK_CACHE

# The build trees compile through ccache when it is there: a fresh clone
# then compiles only what differs from what was compiled on this machine
# before.  Paths inside the clone are hashed relative to it (CMakeLists.txt
# writes them so into the debug information too), so clones in other
# folders share the cache.
CONFIGURE_CACHE=()
if command -v ccache >/dev/null; then
  export CCACHE_DIR=${CCACHE_DIR:-$MIRVAK_CACHE/ccache}
  export CCACHE_BASEDIR=$REPO
  # The unit tests compile with a precompiled header (CMakeLists.txt), which
  # ccache takes only when told that its definitions and times may differ.
  export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
  CONFIGURE_CACHE=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

# Each step's line carries the clock, so a run's log shows where its time
# went, also in the logs of the steps run side by side.
log() { printf '== %s (%s)\n' "$*" "$(date -u +%T)"; }

# Configures (once) and builds one kind of native build (the sanitizer and
# fuzz trees, which compile Speex from its unpacked source).
#   build_tree NAME [cmake options...]
build_tree() {
  local name=$1; shift
  local dir=$BUILD/$name
  "$REPO/scripts/build-deps" native "$BUILD"
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$REPO" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${CONFIGURE_CACHE[@]}" \
      "$@" >/dev/null
  fi
  cmake --build "$dir" -j "$JOBS"
}

# The fuzz targets' tree (clang, libFuzzer): scripts/fuzz builds and runs
# them; scripts/test builds them beside the other trees first.
build_fuzz_tree() {
  build_tree fuzz -DMIRVAK_NATIVE=ON -DMIRVAK_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
}

build_windows() {  # build_windows ARCH (x86_64 or i686) [targets...]
  local arch=$1; shift
  "$REPO/scripts/build-deps" "$arch" "$BUILD"
  local name=win64 type=RelWithDebInfo
  # The 32-bit build is only compiled and linked, never run or debugged:
  # neither optimised nor with debug information, it shows what a 32-bit
  # compile and link would refuse in less than half the time.
  [ "$arch" = i686 ] && name=win32 type=None
  local dir=$BUILD/$name
  if [ ! -f "$dir/build.ninja" ] || ! grep -qx "CMAKE_BUILD_TYPE:STRING=$type" "$dir/CMakeCache.txt"; then
    cmake -S "$REPO" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=$type "${CONFIGURE_CACHE[@]}" \
      -DCMAKE_TOOLCHAIN_FILE="$REPO/cmake/mingw-w64-$arch.cmake" \
      -DMIRVAK_DEPS_PREFIX="$BUILD/deps/$arch" >/dev/null
  fi
  if [ $# -gt 0 ]; then
    cmake --build "$dir" -j "$JOBS" --target "$@"
  else
    cmake --build "$dir" -j "$JOBS"
  fi
}

# The program as it runs: MIRVAK32.exe and the engines it loads by name
# from its own folder (the speech engine and the low-rate voice codec),
# all made by its one target.
PROGRAM_FILES=(MIRVAK32.exe FBVSPCH.dll VDK32116.dll)

build_program() {
  build_windows x86_64 mirvak
}

# Copies the program into DIR as scripts/run lays it out; fails when one of
# its files was not built, rather than start a program that is mute and
# refuses every call.
install_program() {  # install_program DIR
  local dir=$1 f
  mkdir -p "$dir"
  for f in "${PROGRAM_FILES[@]}"; do
    if [ ! -f "$BUILD/win64/$f" ]; then
      echo "$BUILD/win64/$f was not built with the program" >&2
      return 1
    fi
    cp "$BUILD/win64/$f" "$dir/"
  done
}

# Starts an Xvfb on a free display; sets DISPLAY and XVFB_PID.  Xvfb
# picks the number itself and writes it to a file, so that runs started side
# by side never share a screen.
start_xvfb() {
  local told
  told=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$told" >/dev/null 2>&1 &
  XVFB_PID=$!
  local i n
  for i in $(seq 1 300); do
    # The number is told whole once its line has ended.
    n=$(tr -dc 0-9 <"$told")
    if [ -n "$n" ] && [ "$(wc -l <"$told")" -ge 1 ]; then
      rm -f "$told"
      export DISPLAY=":$n"
      return 0
    fi
    kill -0 "$XVFB_PID" 2>/dev/null || break
    sleep 0.1
  done
  rm -f "$told"
  echo "Xvfb did not start" >&2
  return 1
}

stop_xvfb() {
  if [ -n "${XVFB_PID:-}" ]; then
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
    XVFB_PID=
  fi
}

# Makes a Wine prefix once (a stamp marks it complete) and starts its
# persistent wineserver.  Needs DISPLAY.  With "no-wm", the X server has no
# window manager (our own Xvfb), and Wine must not wait for one: a window it
# leaves to a manager waits up to two seconds, each time it is hidden, for
# the manager to take it off the screen.
start_prefix() {  # start_prefix DIR [no-wm]
  export WINEPREFIX=$1
  local managed=Y
  [ "${2:-}" = no-wm ] && managed=N
  mkdir -p "$WINEPREFIX"
  "$WINESERVER" -p </dev/null >/dev/null 2>&1
  # wineboot also starts the prefix's services here, with their output on
  # /dev/null: started by the first test instead, they would inherit that
  # test's pipe and CTest would wait for it to close until the server ends.
  local recipe="2: X11 Driver Decorated=N Managed=$managed"
  if [ ! -f "$WINEPREFIX/.mirvak-ready" ]; then
    "$WINE64" wineboot -i </dev/null >/dev/null 2>&1
  else
    "$WINE64" wineboot </dev/null >/dev/null 2>&1
  fi
  if [ "$(cat "$WINEPREFIX/.mirvak-ready" 2>/dev/null)" != "$recipe" ]; then
    # With no window manager, Wine draws the frames and captions itself.
    "$WINE64" reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f </dev/null >/dev/null 2>&1
    "$WINE64" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d "$managed" /f </dev/null >/dev/null 2>&1
    echo "$recipe" >"$WINEPREFIX/.mirvak-ready"
  fi
  # Wine draws the caption buttons with Marlett's glyphs, and this Wine does
  # not load the fonts of its own data directory: without a copy in the
  # prefix the buttons show the letters "0 1 r".
  if [ ! -f "$WINEPREFIX/drive_c/windows/Fonts/marlett.ttf" ]; then
    mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
    cp /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
  fi
}

stop_prefix() {
  if [ -n "${WINEPREFIX:-}" ]; then
    "$WINESERVER" -k 2>/dev/null || true
  fi
}
