// What the display system keeps outside the collected heap: the display and
// display-bus slots that outlive a run, the console group, and the hooks
// through which the supervisor refreshes, resets and scans them.
#pragma once

#include "py/obj.h"
#include "py/ovconfig.h"
#include "shared-module/displayio/Group.h"

// Bus displays need the board's buses and pins; a port without them leaves
// the three modules out.
#if defined(OV_PORT_LEFT_OUT_busdisplay)
#define DISPLAYIO_BUS_DISPLAYS 0
#else
#define DISPLAYIO_BUS_DISPLAYS 1
#include "shared-module/busdisplay/BusDisplay.h"
#include "shared-module/fourwire/FourWire.h"
#include "shared-module/i2cdisplaybus/I2CDisplayBus.h"
#include "shared-module/epaperdisplay/EPaperDisplay.h"
#include "shared-module/framebufferio/FramebufferDisplay.h"
#include "shared-module/sharpdisplay/SharpMemoryFramebuffer.h"
#endif

// The display slot: one display of any kind, outside the heap. Free while
// its type is null or None's.
typedef union {
    ov_obj_base_t base;
#if DISPLAYIO_BUS_DISPLAYS
    busdisplay_busdisplay_obj_t display;
    epaperdisplay_epaperdisplay_obj_t epaper_display;
    framebufferio_framebufferdisplay_obj_t framebuffer_display;
#endif
} primary_display_t;
extern primary_display_t displays[1];
// The display in the slot, or null when the slot is free.
void *displayio_slot_display();
// Clears and hands out the free display slot; RuntimeError "Too many displays".
primary_display_t *allocate_display_or_raise();

// The display-bus slot: one bus of any kind, outside the heap.
typedef union {
    ov_obj_base_t bus_base;
#if DISPLAYIO_BUS_DISPLAYS
    fourwire_fourwire_obj_t fourwire_bus;
    i2cdisplaybus_i2cdisplaybus_obj_t i2cdisplay_bus;
    sharpdisplay_framebuffer_obj_t sharpdisplay;
#endif
} primary_display_bus_t;
extern primary_display_bus_t display_buses[1];
// Clears and hands out the free bus slot; RuntimeError "Too many display
// busses; forgot displayio.release_displays() ?".
primary_display_bus_t *allocate_display_bus_or_raise();

// Sets the bus operations for a display bus object of a kind bus displays
// drive (four-wire or I2C); false for any other object.
#if DISPLAYIO_BUS_DISPLAYS
bool displayio_display_bus_setup(displayio_display_bus_t *bus, ov_obj_t bus_obj);
#endif

// The console's read-only group (displayio.TAZMEL_TERMINAL).
extern displayio_group_t tazmel_splash;

void common_hal_displayio_release_displays();
// Refreshes the display in the slot when it is due (supervisor background tick).
void displayio_background();
// After every run: keep the display and its bus alive without the heap.
void reset_displays();
// Marks what the slots hold for the collector.
void displayio_gc_collect();
void common_hal_displayio_auto_primary_display();
ov_obj_t common_hal_displayio_get_primary_display();
void common_hal_displayio_set_primary_display(ov_obj_t display);
