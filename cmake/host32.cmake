# Host build: the firmware and the board simulator as one 32-bit Linux program,
# so that the one-word value encoding and record layouts are the board's (ILP32).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
# Position-dependent code: the chip's firmware is linked at fixed addresses,
# and on i386 position-independent code costs a register and a call per
# function that reaches global data. Floating point in SSE registers: every
# single-precision result is rounded to single precision as on the chip (the
# x87 unit would keep wider intermediates).
set(CMAKE_C_FLAGS_INIT "-m32 -fno-pie -msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-m32 -fno-pie -msse2 -mfpmath=sse")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32 -no-pie")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-m32")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-m32")
