# Cross build for arm64 (a Raspberry Pi 3, 4 or 5 on a 64-bit system) with Debian's cross
# toolchain (crossbuild-essential-arm64) and the arm64 libraries installed beside the host's
# (dpkg --add-architecture arm64). Programs of the build, the tests among them, run under
# qemu-user. Used by scripts/package --arch arm64.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# The multiarch folders are the target's libraries; headers are shared with the host's.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# pkg-config answers from the target's .pc files only. scripts/package sets its own list,
# with a folder for a -dev package that cannot be installed beside the host's.
if(NOT DEFINED ENV{PKG_CONFIG_LIBDIR})
  set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig")
endif()

# Test programs, test discovery and the demo's peers run through qemu-user; the libraries
# and the loader come from the multiarch folders, so no sysroot is named.
find_program(STELVANE_QEMU_AARCH64 qemu-aarch64-static qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${STELVANE_QEMU_AARCH64})

# Qt's build tools (moc) are the host's.
set(QT_HOST_PATH /usr)
