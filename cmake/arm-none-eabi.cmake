# Target build: the portable firmware for the board's Cortex-M0+ (ARMv6-M,
# Thumb only, no divide instruction, no unaligned access) with Debian's
# bare-metal toolchain and its newlib, linked into the emulated-board port.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-none-eabi-gcc)
set(CMAKE_CXX_COMPILER arm-none-eabi-g++)
set(CMAKE_ASM_COMPILER arm-none-eabi-gcc)
set(CMAKE_AR arm-none-eabi-ar)
set(CMAKE_RANLIB arm-none-eabi-ranlib)
set(CMAKE_SIZE arm-none-eabi-size)
set(CMAKE_NM arm-none-eabi-nm)
set(CMAKE_OBJDUMP arm-none-eabi-objdump)
# No program can run during configuration: compiler checks build a library.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(tazmel_arm_cpu "-mcpu=cortex-m0plus -mthumb")
set(CMAKE_C_FLAGS_INIT "${tazmel_arm_cpu}")
set(CMAKE_CXX_FLAGS_INIT "${tazmel_arm_cpu}")
set(CMAKE_ASM_FLAGS_INIT "${tazmel_arm_cpu}")
# The newlib variant made for small code; no operating system below it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "${tazmel_arm_cpu} --specs=nano.specs -nostartfiles -Wl,--gc-sections")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(TAZMEL_TARGET_ARM ON)
