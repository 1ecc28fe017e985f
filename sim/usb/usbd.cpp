// The USB device stack of the simulated board: it keeps what the firmware
// configures (string descriptors, the configuration, class instances) and,
// when the device is enabled, brings the registered functions up on the
// host's side: the console channel is the terminal the simulator was given,
// the data channel a pseudo-terminal of its own, the mass-storage function
// the NBD server of the drive.
#include <zephyr/usb/usbd.h>
#include <zephyr/storage/disk_access.h>
#include <zephyr/sys/errno.h>

#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "sim/sim.h"
#include "sim/usb/usb.h"

// Records the USB setup the firmware makes and acts on it only in usbd_enable(), which logs the
// device and starts the data channel and the drive when their classes are registered. A
// configuration has to be added before usbd_register_class() and usbd_init(), string descriptors
// go in before usbd_init(), and enabling needs the init. Disks come in through
// disk_access_register() on a separate list, which is searched by name at enable time. The
// simulator's own choices arrive through usb_configure(), so that call has to precede the enable
// as well.
struct usbd_context {
    bool initialised;
    bool enabled;
    bool self_powered;
    uint8_t code_triple[3];
    usbd_msg_cb_t msg_cb;
    std::vector<usbd_desc_node *> strings;
    usbd_config_node *config;
    std::vector<std::string> classes;
};

usbd_context main_usbd;

namespace {

// Link::none switches the data channel off; usb_configure() replaces this default.
sim::Link data_link = sim::Link::pty;
std::string drive_socket;
int data_fd = -1; // the data channel's pseudo-terminal, kept across resets
// Head of a list linked through disk_info::next, newest registration first.
disk_info *disks;

// The stack's class instances of this board.
const char *const known_classes[] = {"cdc_acm_0", "cdc_acm_1", "msc_0"};

// Looks in main_usbd, not in the context a caller was given, and compares the text of the names.
bool registered(const char *name) {
    for (const std::string &c : main_usbd.classes) {
        if (c == name) {
            return true;
        }
    }
    return false;
}

int open_data_pty() {
    int fd = posix_openpt(O_RDWR | O_NOCTTY);
    if (fd < 0 || grantpt(fd) != 0 || unlockpt(fd) != 0) {
        return -1;
    }
    // Raw for whoever opens it, and closed until someone does.
    int slave = open(ptsname(fd), O_RDWR | O_NOCTTY);
    if (slave >= 0) {
        termios t;
        // Raw mode turns off echo and newline translation, so bytes pass unchanged. If the slave
        // can't be opened or read here, the master is still returned, just without these settings.
        if (tcgetattr(slave, &t) == 0) {
            cfmakeraw(&t);
            tcsetattr(slave, TCSANOW, &t);
        }
        close(slave);
    }
    return fd;
}

void start_data_channel() {
    if (data_link == sim::Link::none) {
        sim::log_line("usb: data channel requested; it is off (--data-console off)");
        return;
    }
    // A descriptor carried over a reset, or left from an earlier enable, is used again, so a
    // program that has the pseudo-terminal open keeps the same device name.
    if (data_fd < 0) {
        data_fd = open_data_pty();
        if (data_fd < 0) {
            sim::log_line("usb: no pseudo-terminal for the data channel");
            return;
        }
    }
    const char *name = ptsname(data_fd);
    printf("tazmel: data channel on %s\n", name);
    // Stdout may be a pipe and so fully buffered; the flush lets a reader of this line learn the
    // name at once.
    fflush(stdout);
    sim::log_line("usb: data channel (cdc_acm_1) on %s", name);
    sim::uart_attach(DEVICE_DT_GET(DT_NODELABEL(cdc_acm_uart1)), sim::Link::pty, data_fd, data_fd);
}

void start_mass_storage() {
    disk_info *disk = disks;
    while (disk && strcmp(disk->name, "TAZMEL") != 0) {
        disk = disk->next;
    }
    if (!disk) {
        sim::log_line("usb: msc_0 has no disk TAZMEL");
        return;
    }
    sim::log_line("usb: msc_0 unit: disk %s, vendor \"Zephyr\", product \"FlashDisk\", revision \"0.00\"",
                  disk->name);
    // Tested after the unit is logged, so the log describes the drive even when nothing serves it.
    if (drive_socket.empty()) {
        sim::log_line("usb: no host for the drive (--drive-socket not given)");
        return;
    }
    // The path points into drive_socket's own storage, so a later usb_configure() would invalidate
    // it.
    sim::nbd_start(drive_socket.c_str(), disk);
}

} // namespace

namespace sim {

// A null socket_path becomes the empty string, which start_mass_storage() takes as no host; a
// negative carried_data_fd makes start_data_channel() open a new pseudo-terminal.
void usb_configure(Link data, const char *socket_path, int carried_data_fd) {
    data_link = data;
    drive_socket = socket_path ? socket_path : "";
    data_fd = carried_data_fd;
}

int usb_data_fd() { return data_fd; }

} // namespace sim

extern "C" {

int usbd_add_descriptor(usbd_context *ctx, usbd_desc_node *node) {
    if (!ctx || !node || ctx->initialised) {
        return -EINVAL;
    }
    // Only the pointer is kept: the node and its text must live on until usbd_enable() reads them.
    ctx->strings.push_back(node);
    return 0;
}

int usbd_add_configuration(usbd_context *ctx, enum usbd_speed speed, usbd_config_node *cfg) {
    if (!ctx || !cfg || speed != USBD_SPEED_FS || ctx->config) {
        return -EINVAL; // a full-speed device with one configuration
    }
    ctx->config = cfg;
    return 0;
}

// Accepts names from known_classes, once each, and only after a configuration exists. Bad
// arguments give -EINVAL, an unknown name -ENODEV and a repeated one -EALREADY.
int usbd_register_class(usbd_context *ctx, const char *name, enum usbd_speed speed, uint8_t cfg) {
    if (!ctx || !name || speed != USBD_SPEED_FS || cfg != 1 || !ctx->config) {
        return -EINVAL;
    }
    bool known = false;
    for (const char *c : known_classes) {
        known = known || strcmp(c, name) == 0;
    }
    if (!known) {
        return -ENODEV;
    }
    if (registered(name)) {
        return -EALREADY;
    }
    ctx->classes.push_back(name);
    return 0;
}

int usbd_device_set_code_triple(usbd_context *ctx, enum usbd_speed, uint8_t base_class, uint8_t subclass,
                                uint8_t protocol) {
    ctx->code_triple[0] = base_class;
    ctx->code_triple[1] = subclass;
    ctx->code_triple[2] = protocol;
    return 0;
}

int usbd_self_powered(usbd_context *ctx, bool self_powered) {
    ctx->self_powered = self_powered;
    return 0;
}

int usbd_msg_register_cb(usbd_context *ctx, usbd_msg_cb_t cb) {
    ctx->msg_cb = cb;
    return 0;
}

int usbd_init(usbd_context *ctx) {
    if (ctx->initialised) {
        return -EALREADY;
    }
    if (!ctx->config) {
        return -EINVAL;
    }
    ctx->initialised = true;
    return 0;
}

// The simulated controller has no bus-voltage detection: the device is
// enabled as soon as it is set up.
bool usbd_can_detect_vbus(usbd_context *) { return false; }

int usbd_enable(usbd_context *ctx) {
    if (!ctx->initialised) {
        return -EPERM;
    }
    if (ctx->enabled) {
        return -EALREADY;
    }
    ctx->enabled = true;
    std::string product, manufacturer;
    // Where two descriptors have the same type, the later one wins; one without text is passed
    // over.
    for (usbd_desc_node *d : ctx->strings) {
        if (d->utype == USBD_DUT_STRING_MANUFACTURER && d->text) {
            manufacturer = d->text;
        } else if (d->utype == USBD_DUT_STRING_PRODUCT && d->text) {
            product = d->text;
        }
    }
    std::string functions;
    for (const std::string &c : ctx->classes) {
        functions += " " + c;
    }
    // USB states max_power in units of 2 mA, so a value of 50 is logged as 100 mA.
    sim::log_line("usb: device \"%s\" by \"%s\", class %02x/%02x/%02x, %s, %d mA; functions:%s", product.c_str(),
                  manufacturer.c_str(), ctx->code_triple[0], ctx->code_triple[1], ctx->code_triple[2],
                  ctx->self_powered ? "self-powered" : "bus-powered", ctx->config->max_power * 2,
                  functions.c_str());
    if (registered("cdc_acm_1")) {
        start_data_channel();
    }
    if (registered("msc_0")) {
        start_mass_storage();
    }
    return 0;
}

int usbd_disable(usbd_context *ctx) {
    if (!ctx->enabled) {
        return -EALREADY;
    }
    ctx->enabled = false;
    return 0;
}

int disk_access_register(disk_info *disk) {
    if (!disk || !disk->name || !disk->ops) {
        return -EINVAL;
    }
    // Linking a node a second time would overwrite its next pointer and could close the list into
    // a loop. Names must differ too, since start_mass_storage() finds its disk by name.
    for (disk_info *d = disks; d; d = d->next) {
        if (d == disk || strcmp(d->name, disk->name) == 0) {
            return -EALREADY;
        }
    }
    // The caller's own structure goes into the list without a copy, so it must outlive its use
    // here.
    disk->next = disks;
    disks = disk;
    return 0;
}

} // extern "C"
