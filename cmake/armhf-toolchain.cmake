# Cross build for the appliance's 32-bit ARMv7 (hard-float) Linux, with Debian's cross compiler and
# the armhf (multiarch) builds of our dependencies. Programs built here run on this machine under
# qemu-user with the armhf system root, so try_run, GoogleTest discovery and CTest work unchanged.
#
#   cmake -S . -B build-arm -DCMAKE_TOOLCHAIN_FILE=cmake/armhf-toolchain.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)

set(VEXO_ARMHF_TRIPLET arm-linux-gnueabihf)
set(CMAKE_C_COMPILER ${VEXO_ARMHF_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${VEXO_ARMHF_TRIPLET}-g++)

# The processor is the appliance's (Cortex-A15), so an instruction it lacks faults here too.
# The cross C library lives in /usr/arm-linux-gnueabihf; qemu looks up the program interpreter and
# libraries there first, then falls back to the host's paths, where /usr/lib/arm-linux-gnueabihf
# holds the multiarch dependencies.
set(VEXO_ARMHF_SYSROOT /usr/${VEXO_ARMHF_TRIPLET})
find_program(VEXO_QEMU_ARM qemu-arm REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${VEXO_QEMU_ARM} -cpu cortex-a15 -L ${VEXO_ARMHF_SYSROOT}
  -E LD_LIBRARY_PATH=${VEXO_ARMHF_SYSROOT}/lib)

# Berkeley DB's development package cannot be installed beside the host's (its db.h sits in
# /usr/include and differs between the two: db_seq_t is a long long here, a long on x86-64), so
# scripts/setup.sh unpacks the armhf one into this folder. Its headers go ahead of /usr/include, or
# the host's db.h would be picked up silently with the wrong widths.
set(VEXO_ARMHF_OVERLAY /opt/vexo-armhf CACHE PATH "Unpacked armhf development files")
if(EXISTS ${VEXO_ARMHF_OVERLAY}/usr/include)
  set(CMAKE_C_FLAGS_INIT "-isystem ${VEXO_ARMHF_OVERLAY}/usr/include")
  set(CMAKE_CXX_FLAGS_INIT "-isystem ${VEXO_ARMHF_OVERLAY}/usr/include")
  foreach(kind EXE SHARED MODULE)
    set(CMAKE_${kind}_LINKER_FLAGS_INIT "-L${VEXO_ARMHF_OVERLAY}/usr/lib/${VEXO_ARMHF_TRIPLET}")
  endforeach()
endif()

# Libraries and headers come from the armhf paths (and the overlay), programs from the host.
set(CMAKE_FIND_ROOT_PATH ${VEXO_ARMHF_OVERLAY} ${VEXO_ARMHF_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)

# pkg-config reads only the armhf (and architecture-independent) .pc files.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${VEXO_ARMHF_TRIPLET}/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
