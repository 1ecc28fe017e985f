// The C library's system calls on a board without an operating system.
// newlib's strtof and strtoll (the settings file's numbers) bring in its
// allocator and, through its per-thread state, the standard streams, which
// refer to these. None has anything to reach: no file descriptor exists,
// newlib's heap gets no memory (firmware memory comes from the collected
// heap and the port's pool), and an exit ends the emulation.
#include <errno.h>
#include <stddef.h>
#include <sys/stat.h>

#include "semihosting.h"

extern "C" {

void *_sbrk(ptrdiff_t) {
    errno = ENOMEM;
    return (void *)-1;
}

[[noreturn]] void _exit(int status) { semihosting_exit(status); }

int _kill(int, int) {
    errno = EINVAL;
    return -1;
}

int _getpid() { return 1; }

int _write(int, const char *, int) {
    errno = EBADF;
    return -1;
}

int _read(int, char *, int) {
    errno = EBADF;
    return -1;
}

int _close(int) {
    errno = EBADF;
    return -1;
}

int _lseek(int, int, int) {
    errno = EBADF;
    return -1;
}

int _fstat(int, struct stat *) {
    errno = EBADF;
    return -1;
}

int _isatty(int) {
    errno = EBADF;
    return 0;
}

}
