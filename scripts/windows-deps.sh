#!/usr/bin/env bash
# Prepares the Windows cross build: installs Debian's mingw-w64 compiler and Wine, cross-builds
# the libraries the core links from Debian's own source packages into a cache, and makes a
# headless Wine prefix there for the tests. A library is built again only when its Debian
# version changes, so a rerun with the cache in place takes seconds.
#
# The cache: ${QUORLET_WINDOWS_DEPS:-~/.cache/quorlet/windows-deps}, one install prefix per
# library and version (cmake/toolchain-mingw64.cmake finds them there) and the Wine prefix.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

# The Linux build's -dev packages name the versions the Windows build uses too; GoogleTest's
# source comes with its package. The device tests give Wine an X server and a sound server.
# quorlet.exe's icon is drawn from SVG (rsvg-convert, icotool); NSIS makes the installer.
./scripts/apt-install.sh g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix \
  binutils-mingw-w64-x86-64 mingw-w64-tools wine wine64 xvfb pulseaudio pulseaudio-utils \
  cmake ninja-build ccache pkg-config dpkg-dev autoconf automake libtool \
  libpcre2-dev libsodium-dev libicu-dev libcpp-httplib-dev libmicrohttpd-dev nlohmann-json3-dev \
  libfmt-dev libspdlog-dev googletest librsvg2-bin icoutils nsis
# The Windows shell embeds the pages, which Node.js and npm build; a machine that has them keeps
# those.
if ! command -v npm >/dev/null; then ./scripts/apt-install.sh nodejs npm; fi

triple=x86_64-w64-mingw32
toolchain=$repo/cmake/toolchain-mingw64.cmake
cache=${QUORLET_WINDOWS_DEPS:-$HOME/.cache/quorlet/windows-deps}
jobs=${QUORLET_WINDOWS_DEPS_JOBS:-2}
mkdir -p "$cache"
cache=$(cd "$cache" && pwd)
export QUORLET_WINDOWS_DEPS=$cache

# Two checkouts preparing the same cache at once wait for each other.
exec 9>"$cache/.lock"
flock 9

sudo_cmd=()
apt_source_options=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
else
  # apt would drop to its own user to download, which cannot write into the cache.
  apt_source_options=(-o APT::Sandbox::User=root)
fi

# --- Debian's source lines -------------------------------------------------------------------

# Adds deb-src lines beside the machine's Debian lines (when it has none) and refreshes only
# those lists.
enable_source_lines() {
  if [ -n "$(apt-cache showsrc pcre2 2>/dev/null | awk '/^Version:/')" ]; then
    return
  fi
  local list=/etc/apt/sources.list.d/quorlet-debian-src.sources
  local deb822=/etc/apt/sources.list.d/debian.sources
  echo "Enabling Debian's source lines in $list"
  if [ -f "$deb822" ]; then
    sed 's/^Types:.*/Types: deb-src/' "$deb822" | "${sudo_cmd[@]}" tee "$list" >/dev/null
  else
    list=/etc/apt/sources.list.d/quorlet-debian-src.list
    grep -h '^deb http' /etc/apt/sources.list | sed 's/^deb /deb-src /' |
      "${sudo_cmd[@]}" tee "$list" >/dev/null
  fi
  "${sudo_cmd[@]}" apt-get update -q -o Dir::Etc::sourcelist="$list" \
    -o Dir::Etc::sourceparts=- -o APT::Get::List-Cleanup=0
}

# The versions of a source package to try: the one the installed Linux package was built from
# first (so both builds use the same release), then the others the archive lists, newest first
# (the archive may have dropped the sources of an installed version).
source_versions() {
  local package=$1 installed_binary=$2
  {
    dpkg-query -W -f='${source:Version}\n' "$installed_binary" 2>/dev/null || true
    apt-cache showsrc "$package" | awk '/^Version:/ { print $2 }' | sort -r -V
  } | awk 'NF && !seen[$0]++'
}

# --- building --------------------------------------------------------------------------------

log_dir=$cache/.logs
mkdir -p "$log_dir"

# Runs a library's build with its output in a log, stopping at the first failing command; on
# failure shows the end of the log. (A function called in a condition would run on past errors.)
logged() {
  local log=$1 status=0
  shift
  set +e
  (
    set -e
    "$@"
  ) >"$log" 2>&1
  status=$?
  set -e
  if [ "$status" -ne 0 ]; then
    tail -n 40 "$log" >&2
    echo "Failed; the whole log: $log" >&2
    return "$status"
  fi
}

cmake_build() {
  local source=$1 prefix=$2
  shift 2
  cmake -S "$source" -B "$source/_windows" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF "$@"
  nice -n 15 cmake --build "$source/_windows" -j "$jobs"
  cmake --install "$source/_windows"
}

build_pcre2() {
  # The static flag goes into libpcre2-8.pc: without it pcre2.h declares DLL imports.
  cmake_build "$1" "$2" -DPCRE2_BUILD_PCRE2_8=ON -DPCRE2_SUPPORT_JIT=ON \
    -DPCRE2_BUILD_PCRE2GREP=OFF -DPCRE2_BUILD_TESTS=OFF -DPCRE2_STATIC_CFLAG=-DPCRE2_STATIC
}

# Debian's source has no configure script; it is made as Debian's own build makes it.
build_libsodium() {
  (
    cd "$1"
    autoreconf -fi
    ./configure --host="$triple" --prefix="$2" --disable-shared --enable-static \
      --disable-dependency-tracking CC="$triple-gcc-posix" CFLAGS=-O2
    nice -n 15 make -j "$jobs"
    make install
  )
}

# Only ICU's common library: the core's case mappings and character properties (White_Space,
# Alphabetic, Lowercase, Uppercase, general category, script) are compiled into it, so the core
# needs no item of ICU's data package and links ICU's empty stub data library. A cross build
# of ICU runs the build machine's ICU tools only to package data, which this one skips; its
# configure still asks for their build directory, which is given as a description alone.
build_icu() {
  local source=$1/source prefix=$2 upstream
  upstream=$(sed -n 's/^PACKAGE_VERSION=.\([0-9.]*\).*/\1/p' "$source/configure" | head -n 1)
  mkdir -p "$1/_host/config" "$1/_windows"
  printf 'CROSS_ICU_VERSION=%s\nTOOLEXEEXT=\n' "$upstream" >"$1/_host/config/icucross.mk"
  : >"$1/_host/config/icucross.inc"
  (
    cd "$1/_windows"
    mkdir -p lib
    "$source/configure" --host="$triple" --with-cross-build="$1/_host" --prefix="$prefix" \
      --enable-static --disable-shared --with-data-packaging=archive \
      --disable-extras --disable-icuio --disable-layoutex --disable-tools --disable-tests \
      --disable-samples CC="$triple-gcc-posix" CXX="$triple-g++-posix" CFLAGS=-O2 CXXFLAGS=-O2
    nice -n 15 make -j "$jobs" -C stubdata
    nice -n 15 make -j "$jobs" -C common
    make -C stubdata install
    make -C common install
    # ICU names static Windows libraries apart from DLL import libraries, which there are none
    # of here; its pkg-config file names them as usual.
    mv "$prefix/lib/libsicuuc.a" "$prefix/lib/libicuuc.a"
    mv "$prefix/lib/libsicudt.a" "$prefix/lib/libicudt.a"
    make config/icu-uc.pc
    mkdir -p "$prefix/lib/pkgconfig"
    # Static libraries: the headers must not declare DLL imports.
    sed 's/^Cflags:.*/& -DU_STATIC_IMPLEMENTATION/' config/icu-uc.pc >"$prefix/lib/pkgconfig/icu-uc.pc"
  )
}

# The tests' fake peers. The library is one header; the Linux package's compiled form needs
# OpenSSL, zlib and Brotli, which the tests do not use.
build_cpp_httplib() {
  local version
  version=$(sed -n 's/^#define CPPHTTPLIB_VERSION "\(.*\)"/\1/p' "$1/httplib.h")
  mkdir -p "$2/include" "$2/lib/pkgconfig"
  cp "$1/httplib.h" "$2/include/"
  cat >"$2/lib/pkgconfig/cpp-httplib.pc" <<EOF
prefix=$2
includedir=\${prefix}/include

Name: cpp-httplib
Description: A C++ HTTP server and client library (header only)
Version: $version
Libs: -lws2_32
Cflags: -I\${includedir}
EOF
}

# The listeners serve plain HTTP on loopback: no TLS, so no GnuTLS. The library and its
# pkg-config file only; a static library needs its Winsock import named where it is linked.
build_libmicrohttpd() {
  (
    cd "$1"
    if [ ! -x configure ]; then autoreconf -fi; fi
    ./configure --host="$triple" --prefix="$2" --disable-shared --enable-static \
      --disable-https --disable-curl --disable-doc --disable-examples --disable-nls \
      --disable-dependency-tracking CC="$triple-gcc-posix" CFLAGS=-O2
    nice -n 15 make -j "$jobs" -C src/microhttpd
    make -C src/microhttpd install
    make -C src/include install
    make install-pkgconfigDATA
    sed -i 's/^Libs:.*/& -lws2_32/' "$2/lib/pkgconfig/libmicrohttpd.pc"
  )
}

build_nlohmann_json() {
  cmake_build "$1" "$2" -DJSON_BuildTests=OFF -DJSON_Install=ON
}

build_fmtlib() {
  cmake_build "$1" "$2" -DFMT_DOC=OFF -DFMT_TEST=OFF
}

# Compiled against the fmt in the cache, as the Linux package is against Debian's fmt.
build_spdlog() {
  cmake_build "$1" "$2" -DSPDLOG_FMT_EXTERNAL=ON -DSPDLOG_BUILD_EXAMPLE=OFF \
    -DSPDLOG_BUILD_TESTS=OFF -DSPDLOG_BUILD_BENCH=OFF
}

build_googletest() {
  cmake_build "$1" "$2" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON -Dgtest_disable_pthreads=OFF
}

# Marks a fresh build complete and drops the other versions of the library.
finish() {
  local name=$1 prefix=$2 started=$3 old
  touch "$prefix/.complete"
  for old in "$cache/$name"-[0-9]*; do
    if [ "$old" != "$prefix" ]; then rm -rf "$old"; fi
  done
  echo "$name: built in $((SECONDS - started)) s"
}

# Builds a library from its Debian source package unless that version is in the cache.
# Usage: provide NAME SOURCE-PACKAGE INSTALLED-BINARY-PACKAGE
provide() {
  local name=$1 package=$2 installed=$3 version prefix work source started
  for version in $(source_versions "$package" "$installed"); do
    prefix=$cache/$name-${version//:/_}
    if [ -e "$prefix/.complete" ]; then
      echo "$name $version: cached"
      return
    fi
    work=$(mktemp -d "$cache/.work.XXXXXX")
    if ! (cd "$work" && apt-get source -q "${apt_source_options[@]}" "$package=$version") \
      >"$log_dir/$name-source.log" 2>&1; then
      echo "$name $version: no source in the archive, trying another version"
      rm -rf "$work"
      continue
    fi
    source=$(find "$work" -mindepth 1 -maxdepth 1 -type d | head -n 1)
    echo "$name $version: building"
    started=$SECONDS
    rm -rf "$prefix"
    logged "$log_dir/$name.log" "build_${name//-/_}" "$source" "$prefix"
    rm -rf "$work"
    finish "$name" "$prefix" "$started"
    return
  done
  echo "$name: no version of the source package $package could be fetched" >&2
  return 1
}

# GoogleTest comes as source with its Debian package.
provide_googletest() {
  local version prefix work started
  version=$(dpkg-query -W -f='${Version}' googletest)
  prefix=$cache/googletest-${version//:/_}
  if [ -e "$prefix/.complete" ]; then
    echo "googletest $version: cached"
    return
  fi
  echo "googletest $version: building"
  work=$(mktemp -d "$cache/.work.XXXXXX")
  cp -r /usr/src/googletest "$work/"
  started=$SECONDS
  rm -rf "$prefix"
  logged "$log_dir/googletest.log" build_googletest "$work/googletest" "$prefix"
  rm -rf "$work"
  finish googletest "$prefix" "$started"
}

rm -rf "$cache"/.work.*
enable_source_lines
provide pcre2 pcre2 libpcre2-dev
provide libsodium libsodium libsodium-dev
provide icu icu libicu-dev
provide cpp-httplib cpp-httplib libcpp-httplib-dev
provide libmicrohttpd libmicrohttpd libmicrohttpd-dev
provide nlohmann-json nlohmann-json3 nlohmann-json3-dev
provide fmtlib fmtlib libfmt-dev
provide spdlog spdlog libspdlog-dev
provide_googletest

# --- Wine ------------------------------------------------------------------------------------

# A prefix of its own, made without a display; Wine's Mono and Gecko installers are not wanted.
wine_prefix=$cache/wine
if [ ! -f "$wine_prefix/system.reg" ]; then
  echo "Making the Wine prefix $wine_prefix"
  started=$SECONDS
  WINEPREFIX=$wine_prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY= \
    logged "$log_dir/wineboot.log" wine wineboot --init
  WINEPREFIX=$wine_prefix wineserver --wait
  echo "Wine prefix made in $((SECONDS - started)) s"
fi
echo "Windows libraries in $cache ($(du -sh --exclude=wine "$cache" | cut -f1), Wine prefix $(du -sh "$wine_prefix" | cut -f1))"
