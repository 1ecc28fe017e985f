// usb_cdc.Serial: the type of the USB serial channels' objects, which the
// USB bring-up builds on the UART engine.
#pragma once

#include "py/obj.h"

extern const ov_obj_type_t usb_cdc_serial_type;
