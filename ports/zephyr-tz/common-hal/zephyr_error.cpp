// The platform's error numbers turned into OSError, with a line naming the
// error in the kernel log.
#include "common-hal/zephyr_error.h"

#include <zephyr/kernel.h>

#include "py/runtime.h"

namespace {
struct named_error {
    int code;
    const char *line;
};
constexpr named_error named[] = {
    {-5, "EIO\n"},           {-22, "EINVAL\n"},       {-88, "ENOSYS\n"},      {-112, "EADDRINUSE\n"},
    {-120, "EALREADY\n"},    {-121, "EDESTADDRREQ\n"}, {-122, "EMSGSIZE\n"},  {-123, "EPROTONOSUPPORT\n"},
    {-125, "EADDRNOTAVAIL\n"}, {-126, "ENETRESET\n"}, {-127, "EISCONN\n"},    {-128, "ENOTCONN\n"},
    {-134, "ENOTSUP\n"},
};
} // namespace

void raise_zephyr_error(int err) {
    if (err == 0) {
        return;
    }
    const char *line = nullptr;
    for (const named_error &n : named) {
        if (n.code == err) {
            line = n.line;
        }
    }
    if (line) {
        printk("%s", line);
    } else {
        printk("Zephyr error %d\n", err);
    }
    ov_raise_OSError(-err);
}
