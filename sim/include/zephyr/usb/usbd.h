// USB device stack interface of the simulated board (the calls a device-next
// style stack offers): descriptors, configurations, class instances by
// name, the message callback, and enabling the device on the bus.
#pragma once

#include <stdbool.h>
#include <stdint.h>

enum usbd_speed { USBD_SPEED_FS = 1, USBD_SPEED_HS = 2 };

enum usbd_str_desc_utype {
    USBD_DUT_STRING_LANG,
    USBD_DUT_STRING_MANUFACTURER,
    USBD_DUT_STRING_PRODUCT,
    USBD_DUT_STRING_SERIAL_NUMBER,
    USBD_DUT_STRING_CONFIG,
    USBD_DUT_STRING_INTERFACE,
};

// A string descriptor: the language list (its id in `lang`) or a text.
struct usbd_desc_node {
    enum usbd_str_desc_utype utype;
    uint16_t lang;
    const char *text;
    struct usbd_desc_node *next;
};

struct usbd_config_node {
    const char *name;   // the configuration's string
    uint8_t attributes; // bus-powered, remote wake-up
    uint8_t max_power;  // in units of 2 mA
    struct usbd_config_node *next;
};

enum usbd_msg_type {
    USBD_MSG_VBUS_READY,
    USBD_MSG_VBUS_REMOVED,
    USBD_MSG_RESUME,
    USBD_MSG_SUSPEND,
    USBD_MSG_RESET,
    USBD_MSG_CONFIGURATION,
};

struct usbd_context;

struct usbd_msg {
    enum usbd_msg_type type;
    int status;
};

typedef void (*usbd_msg_cb_t)(struct usbd_context *ctx, const struct usbd_msg *msg);

// The board's one device object.
extern struct usbd_context main_usbd;

#ifdef __cplusplus
extern "C" {
#endif

int usbd_add_descriptor(struct usbd_context *ctx, struct usbd_desc_node *node);
int usbd_add_configuration(struct usbd_context *ctx, enum usbd_speed speed, struct usbd_config_node *cfg);
// Registers a class instance of the stack ("cdc_acm_0", "cdc_acm_1",
// "msc_0") in configuration `cfg` (1-based).
int usbd_register_class(struct usbd_context *ctx, const char *name, enum usbd_speed speed, uint8_t cfg);
int usbd_device_set_code_triple(struct usbd_context *ctx, enum usbd_speed speed, uint8_t base_class,
                                uint8_t subclass, uint8_t protocol);
int usbd_self_powered(struct usbd_context *ctx, bool self_powered);
int usbd_msg_register_cb(struct usbd_context *ctx, usbd_msg_cb_t cb);
int usbd_init(struct usbd_context *ctx);
bool usbd_can_detect_vbus(struct usbd_context *ctx);
int usbd_enable(struct usbd_context *ctx);
int usbd_disable(struct usbd_context *ctx);

#ifdef __cplusplus
}
#endif
