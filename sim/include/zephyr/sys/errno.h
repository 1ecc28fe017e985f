// The platform's error numbers. They are the board's values, not the host's:
// firmware code takes error numbers from here and never from the host's <errno.h>.
#pragma once

#undef EPERM
#undef ENOENT
#undef EINTR
#undef EIO
#undef ENXIO
#undef E2BIG
#undef EBADF
#undef EAGAIN
#undef ENOMEM
#undef EACCES
#undef EFAULT
#undef EBUSY
#undef EEXIST
#undef ENODEV
#undef ENOTDIR
#undef EISDIR
#undef EINVAL
#undef ENFILE
#undef EMFILE
#undef EFBIG
#undef ENOSPC
#undef ESPIPE
#undef EROFS
#undef EPIPE
#undef ERANGE
#undef ENOMSG
#undef EDEADLK
#undef ENOSYS
#undef ENOTEMPTY
#undef ENAMETOOLONG
#undef ETIMEDOUT
#undef EALREADY
#undef EINPROGRESS
#undef ENOTSUP
#undef EOVERFLOW
#undef ECANCELED
#undef EWOULDBLOCK

#define EPERM 1
#define ENOENT 2
#define EINTR 4
#define EIO 5
#define ENXIO 6
#define E2BIG 7
#define EBADF 9
#define EAGAIN 11
#define ENOMEM 12
#define EACCES 13
#define EFAULT 14
#define EBUSY 16
#define EEXIST 17
#define ENODEV 19
#define ENOTDIR 20
#define EISDIR 21
#define EINVAL 22
#define ENFILE 23
#define EMFILE 24
#define EFBIG 27
#define ENOSPC 28
#define ESPIPE 29
#define EROFS 30
#define EPIPE 32
#define ERANGE 34
#define ENOMSG 35
#define EDEADLK 45
#define ENOSYS 88
#define ENOTEMPTY 90
#define ENAMETOOLONG 91
#define ETIMEDOUT 116
#define EALREADY 120
#define EINPROGRESS 119
#define ENOTSUP 134
#define EOVERFLOW 139
#define ECANCELED 140
#define EWOULDBLOCK EAGAIN
