# Cross-building for the handheld's CPU family: Debian's armel ABI (32-bit
# ARM, soft float) for ARMv5TE, armel's baseline and the nearest it offers
# to the handheld's ARM9 core. Programs are linked statically, so that
# user-mode qemu runs them without an ARM system folder; the shared objects
# that the library lookup opens come from the cross compiler's own folder
# (QEMU_LD_PREFIX). ctest runs the test programs through qemu-arm-static
# with the ARM926 model, an ARMv5TE without a floating-point unit, like the
# handheld. scripts/test-arm uses this file.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(CMAKE_C_COMPILER arm-linux-gnueabi-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabi-g++)
set(CMAKE_C_FLAGS_INIT "-march=armv5te -mfloat-abi=soft")
set(CMAKE_CXX_FLAGS_INIT "-march=armv5te -mfloat-abi=soft")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

set(ARMEL_SYSROOT /usr/arm-linux-gnueabi)
set(CMAKE_FIND_ROOT_PATH ${ARMEL_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR env QEMU_CPU=arm926 QEMU_LD_PREFIX=${ARMEL_SYSROOT}
                                  qemu-arm-static)
