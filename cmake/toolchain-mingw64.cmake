# 64-bit Windows with Debian's mingw-w64. The posix-threads compiler gives std::thread and
# std::mutex; everything links statically, so an executable runs without DLLs beside it. The
# libraries come from the cache that scripts/windows-deps.sh fills, and test programs run under
# Wine in the Wine prefix that script makes.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QUORLET_WINDOWS_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QUORLET_WINDOWS_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUORLET_WINDOWS_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QUORLET_WINDOWS_TRIPLE}-windres)
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

if(DEFINED ENV{QUORLET_WINDOWS_DEPS})
  set(QUORLET_WINDOWS_DEPS $ENV{QUORLET_WINDOWS_DEPS})
else()
  set(QUORLET_WINDOWS_DEPS $ENV{HOME}/.cache/quorlet/windows-deps)
endif()

# One install prefix per library and Debian version; the script leaves only complete, current
# ones marked.
file(GLOB complete_marks ${QUORLET_WINDOWS_DEPS}/*/.complete)
set(QUORLET_WINDOWS_PREFIXES)
set(pkg_config_dirs)
foreach(mark IN LISTS complete_marks)
  get_filename_component(prefix ${mark} DIRECTORY)
  list(APPEND QUORLET_WINDOWS_PREFIXES ${prefix})
  list(APPEND pkg_config_dirs ${prefix}/lib/pkgconfig)
endforeach()

set(CMAKE_FIND_ROOT_PATH /usr/${QUORLET_WINDOWS_TRIPLE} ${QUORLET_WINDOWS_PREFIXES})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config sees only the Windows libraries, never the build machine's.
string(REPLACE ";" ":" pkg_config_libdir "${pkg_config_dirs}")
set(ENV{PKG_CONFIG_LIBDIR} "${pkg_config_libdir}")
set(ENV{PKG_CONFIG_PATH} "")

set(CMAKE_CROSSCOMPILING_EMULATOR env WINEPREFIX=${QUORLET_WINDOWS_DEPS}/wine WINEDEBUG=-all
                                  wine)
