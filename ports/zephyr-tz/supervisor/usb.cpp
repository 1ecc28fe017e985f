// USB device bring-up on this board, once after boot.py: the composite
// device's identity, the CDC-ACM serial channels boot.py chose, and the
// mass-storage drive with its disk glue (status with write protection, read,
// write keeping the FAT library's window current, and the host's sync that
// starts an automatic reload). Each channel's object and its 128-byte
// receive buffer live in the port pool, so they outlive every program run.
#include "supervisor/usb.h"

#include <string.h>
#include <zephyr/drivers/uart.h>
#include <zephyr/kernel.h>
#include <zephyr/storage/disk_access.h>
#include <zephyr/usb/usbd.h>

#include "extmod/vfs_fat.h"
#include "fatfs/diskio.h"
#include "shared-bindings/usb_cdc/Serial.h"
#include "supervisor/filesystem.h"
#include "supervisor/port.h"
#include "supervisor/shared/reload.h"

namespace {

// usb_init reads these two flags once to decide which channels to create. The getters test them
// again on each call, so clearing a flag later hides a channel without freeing it.
bool usb_cdc_console_is_enabled = true;
bool usb_cdc_data_is_enabled;
busio_uart_obj_t *usb_cdc_console_obj;
busio_uart_obj_t *usb_cdc_data_obj;
bool usb_started;

constexpr uint16_t serial_rx_buffer_size = 128;

busio_uart_obj_t *make_serial(const struct device *dev) {
    busio_uart_obj_t *obj = (busio_uart_obj_t *)port_malloc(sizeof(busio_uart_obj_t), false);
    uint8_t *buf = (uint8_t *)port_malloc(serial_rx_buffer_size, false);
    if (!obj || !buf) {
        port_free(obj);
        port_free(buf);
        return nullptr;
    }
    memset(obj, 0, sizeof(*obj));
    obj->base.type = &usb_cdc_serial_type;
    common_hal_busio_uart_construct_from_device(obj, dev, serial_rx_buffer_size, buf);
    return obj;
}

// ---- the device's identity ----

usbd_desc_node lang_desc = {USBD_DUT_STRING_LANG, 0x0409, nullptr, nullptr};
usbd_desc_node manufacturer_desc = {USBD_DUT_STRING_MANUFACTURER, 0x0409, "Raspberry Pi Foundation", nullptr};
usbd_desc_node product_desc = {USBD_DUT_STRING_PRODUCT, 0x0409, "Raspberry Pi Pico", nullptr};
// Bus-powered, 100 units of 2 mA.
usbd_config_node fs_config = {"FS Configuration", 0x80, 100, nullptr};

void usb_msg_cb(struct usbd_context *ctx, const struct usbd_msg *msg) {
    if (msg->type == USBD_MSG_VBUS_READY) {
        if (usbd_enable(ctx) == 0) {
            printk("usbd enabled\n");
        }
    } else if (msg->type == USBD_MSG_VBUS_REMOVED) {
        usbd_disable(ctx);
    }
}

// ---- the drive's disk glue (runs on the mass-storage class's thread) ----

// The FAT library's calls on the internal drive and the glue's write with
// its window patch take turns under this lock.
struct k_mutex fat_lock;
bool fat_lock_ready;

// Set once the host has been allowed to write; set when the host wrote at or
// beyond the FAT area since the last sync.
bool locked;
volatile bool content_write;

constexpr int disk_EIO = 5;
constexpr int disk_EROFS = 30;
constexpr int disk_ENOTSUP = 134;

void lock_drive() {
    if (fat_lock_ready) {
        k_mutex_lock(&fat_lock, K_FOREVER);
    }
}

void unlock_drive() {
    if (fat_lock_ready) {
        k_mutex_unlock(&fat_lock);
    }
}

int tazmel_disk_init(struct disk_info *) {
    printk("Initializing disk\n");
    return 0;
}

int tazmel_disk_status(struct disk_info *) {
    fs_user_mount_t *root = filesystem_tazmel();
    if (!root) {
        printk("Status: No media\n");
        return DISK_STATUS_NOMEDIA;
    }
    if (filesystem_is_writable_by_usb(root)) {
        if (locked || blockdev_lock(root)) {
            locked = true;
            return DISK_STATUS_OK;
        }
        printk("Status: Locked\n");
        return DISK_STATUS_WR_PROTECT;
    }
    printk("Status: Read-only\n");
    return DISK_STATUS_WR_PROTECT;
}

// Sectors of the disk as the FAT block device counts them (the synthetic boot
// record included); 0 when there is no drive.
uint32_t sector_count(fs_user_mount_t *root) {
    LBA_t count = 0;
    if (!root || disk_ioctl(root, GET_SECTOR_COUNT, &count) != RES_OK) {
        return 0;
    }
    return count;
}

int tazmel_disk_read(struct disk_info *, uint8_t *buf, uint32_t start, uint32_t count) {
    fs_user_mount_t *root = filesystem_tazmel();
    uint32_t n = sector_count(root);
    if (start >= n || count > n - start) {
        return -disk_EIO;
    }
    // A failing block device is an I/O error for the host, never a success.
    return disk_read(root, buf, start, count) == RES_OK ? 0 : -disk_EIO;
}

int tazmel_disk_write(struct disk_info *, const uint8_t *buf, uint32_t start, uint32_t count) {
    fs_user_mount_t *root = filesystem_tazmel();
    // While Python owns the drive the medium is write-protected: nothing is
    // written behind its back, whatever the host tries.
    if (!root || !filesystem_is_writable_by_usb(root)) {
        return -disk_EROFS;
    }
    uint32_t n = sector_count(root);
    if (start >= n || count > n - start) {
        return -disk_EIO;
    }
    autoreload_suspend(AUTORELOAD_SUSPEND_USB);
    lock_drive();
    // The boot record is made up and not stored: a host that writes a whole
    // disk image has it accepted alone (and dropped), then the rest written.
    DRESULT res = RES_OK;
    if (start == 0) {
        res = disk_write(root, buf, 0, 1);
    }
    if (res == RES_OK && count > (start == 0 ? 1u : 0u)) {
        uint32_t skip = start == 0 ? 1 : 0;
        res = disk_write(root, buf + skip * FF_MAX_SS, start + skip, count - skip);
    }
    if (res == RES_OK) {
        // The library's one cached sector follows whatever part of the write
        // covers it (sector 0, the made-up boot record, is never stored).
        FATFS *fs = &root->fatfs;
        LBA_t w = fs->winsect;
        if (w != 0 && w >= start && w - start < count) {
            memcpy(fs->win, buf + (size_t)(w - start) * FF_MAX_SS, FF_MAX_SS);
        }
        if (fs->fs_type == 0 || start + count > fs->fatbase) {
            content_write = true;
        }
    }
    unlock_drive();
    return res == RES_OK ? 0 : -disk_EIO;
}

int tazmel_disk_ioctl(struct disk_info *, uint8_t cmd, void *buff) {
    fs_user_mount_t *root = filesystem_tazmel();
    switch (cmd) {
        case DISK_IOCTL_GET_SECTOR_COUNT:
            *(uint32_t *)buff = sector_count(root);
            return 0;
        case DISK_IOCTL_GET_SECTOR_SIZE:
            *(uint32_t *)buff = FF_MAX_SS;
            return 0;
        case DISK_IOCTL_CTRL_SYNC: {
            int r = root && disk_ioctl(root, CTRL_SYNC, nullptr) == RES_OK ? 0 : -disk_EIO;
            autoreload_resume(AUTORELOAD_SUSPEND_USB);
            if (content_write) {
                content_write = false;
                autoreload_trigger();
            }
            return r;
        }
        default:
            printk("Unsupported disk ioctl %02x\n", cmd);
            return -disk_ENOTSUP;
    }
}

const struct disk_operations tazmel_disk_ops = {
    tazmel_disk_init, tazmel_disk_status, tazmel_disk_read, tazmel_disk_write, tazmel_disk_ioctl,
};

struct disk_info tazmel_disk = {nullptr, "TAZMEL", &tazmel_disk_ops, nullptr};

} // namespace

// The FAT library's lock hooks: only the internal drive is shared with
// another thread.
void disk_lock(void *pdrv) {
    if (pdrv == filesystem_tazmel()) {
        lock_drive();
    }
}

void disk_unlock(void *pdrv) {
    if (pdrv == filesystem_tazmel()) {
        unlock_drive();
    }
}

void usb_cdc_set_defaults() {
    usb_cdc_console_is_enabled = true;
    usb_cdc_data_is_enabled = false;
}

bool usb_cdc_console_enabled() { return usb_cdc_console_is_enabled; }
bool usb_cdc_data_enabled() { return usb_cdc_data_is_enabled; }

// Call this before usb_init to have a channel created. Enabling one afterwards leaves its getter
// returning null, because its object was not made.
bool usb_cdc_enable(bool console, bool data) {
    usb_cdc_console_is_enabled = console;
    usb_cdc_data_is_enabled = data;
    return true;
}

void usb_init() {
    if (usb_started) {
        return;
    }
    usb_started = true;
    if (!fat_lock_ready) {
        k_mutex_init(&fat_lock);
        fat_lock_ready = true;
    }
    struct usbd_context *ctx = &main_usbd;
    int err;
    printk("Initializing USB\n");
    printk("Adding language descriptor\n");
    if ((err = usbd_add_descriptor(ctx, &lang_desc)) != 0) {
        printk("Failed to initialize language descriptor (%d)\n", err);
        return;
    }
    if ((err = usbd_add_descriptor(ctx, &manufacturer_desc)) != 0) {
        printk("Failed to initialize manufacturer descriptor (%d)\n", err);
        return;
    }
    if ((err = usbd_add_descriptor(ctx, &product_desc)) != 0) {
        printk("Failed to initialize product descriptor (%d)\n", err);
        return;
    }
    if (usb_cdc_console_is_enabled) {
        usb_cdc_console_obj = make_serial(DEVICE_DT_GET(DT_NODELABEL(cdc_acm_uart0)));
        if (usb_cdc_console_obj) {
            usb_cdc_console_obj->takes_interrupt_char = true; // Ctrl-C interrupts only from the console
        }
    }
    if (usb_cdc_data_is_enabled) {
        usb_cdc_data_obj = make_serial(DEVICE_DT_GET(DT_NODELABEL(cdc_acm_uart1)));
    }
    if ((err = disk_access_register(&tazmel_disk)) != 0) {
        printk("Failed to register disk access %d\n", err);
        return;
    }
    printk("Adding Full-Speed configuration\n");
    if (usbd_add_configuration(ctx, USBD_SPEED_FS, &fs_config) != 0) {
        printk("Failed to add Full-Speed configuration\n");
        return;
    }
    printk("Registering Full-Speed cdc_acm class\n");
    if ((usb_cdc_console_is_enabled && usbd_register_class(ctx, "cdc_acm_0", USBD_SPEED_FS, 1) != 0) ||
        (usb_cdc_data_is_enabled && usbd_register_class(ctx, "cdc_acm_1", USBD_SPEED_FS, 1) != 0)) {
        printk("Failed to add register classes\n");
        return;
    }
    if ((err = usbd_register_class(ctx, "msc_0", USBD_SPEED_FS, 1)) != 0) {
        printk("Failed to add register MSC class %d\n", err);
        return;
    }
    // A composite device with interface associations.
    usbd_device_set_code_triple(ctx, USBD_SPEED_FS, 0xef, 0x02, 0x01);
    printk("Setting self powered\n");
    usbd_self_powered(ctx, false);
    printk("Registering callback\n");
    if (usbd_msg_register_cb(ctx, usb_msg_cb) != 0) {
        printk("Failed to register message callback\n");
        return;
    }
    printk("usbd_init\n");
    if (usbd_init(ctx) != 0) {
        printk("Failed to initialize device support\n");
        return;
    }
    printk("USB initialized\n");
    if (usbd_can_detect_vbus(ctx)) {
        return; // the message callback enables the device when the bus is powered
    }
    if (usbd_enable(ctx) != 0) {
        printk("Failed to enable device support\n");
        return;
    }
    printk("usbd enabled\n");
}

void usb_set_defaults() { usb_cdc_set_defaults(); }
void usb_setup_with_vm() {}
bool usb_connected() { return false; }
void usb_disconnect() {}

busio_uart_obj_t *usb_cdc_serial_get_console() { return usb_cdc_console_is_enabled ? usb_cdc_console_obj : nullptr; }
busio_uart_obj_t *usb_cdc_serial_get_data() { return usb_cdc_data_is_enabled ? usb_cdc_data_obj : nullptr; }

// A null channel or a failed line query counts as not connected. Otherwise the answer is the DTR
// line, which a host normally raises when it opens the port.
bool usb_cdc_serial_connected(busio_uart_obj_t *serial) {
    uint32_t dtr = 0;
    return serial && uart_line_ctrl_get(serial->uart_device, UART_LINE_CTRL_DTR, &dtr) == 0 && dtr != 0;
}
