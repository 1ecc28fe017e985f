// The display system's static state: the display slot that outlives runs,
// the primary display number and the console group; the background
// refresh, the reset after a run, release and the collector's scan.
#include "shared-module/displayio/__init__.h"

#include <string.h>

#include "py/gc.h"
#include "py/objlist.h"
#include "py/runtime.h"
#include "supervisor/shared/display.h"
#include "supervisor/shared/reload.h"

namespace {

// The console group's children: scroll area, logo and status bar, set up by
// the console terminal.
ov_obj_t splash_items[3];
// The list and its three-entry storage are both static, so the console group needs no heap for its
// children. The 3 here must match the size of splash_items.
ov_obj_list_t splash_members = {{&ov_type_list}, 3, 0, splash_items};

// Index of the primary display in displays: 0 for the single slot, -1 when there is none.
int8_t primary_display_number = -1;

// Two states count as free: a null type is the zeroed memory of a slot no display has used yet,
// and None's type is the mark that a release leaves behind. Testing only one of them would refuse
// either the first allocation or the one after a release.
bool slot_free(const primary_display_t *slot) {
    return slot->base.type == nullptr || slot->base.type == &ov_type_NoneType;
}

} // namespace

constinit primary_display_t displays[1];
constinit primary_display_bus_t display_buses[1];

// The transform is the identity, the same values as null_transform in area.cpp: no offset, steps
// of 1, scale 1, no mirroring or transposing.
constinit displayio_group_t tazmel_splash = {
    {&displayio_group_type}, &splash_members, {0, 0, 1, 1, 1, 0, 0, false, false, false}, {0, 0, 0, 0, nullptr}, 0, 0, 1,
    false,                   false,           false,                                      false,                  true};

void *displayio_slot_display() { return slot_free(&displays[0]) ? nullptr : &displays[0]; }

primary_display_t *allocate_display_or_raise() {
    if (!slot_free(&displays[0])) {
        ov_raise_RuntimeError(OV_COMPRESSED_ROM_TEXT("Too many displays"));
    }
    // Clearing also nulls the type, so the slot still reads as free until the caller stores the
    // new display's type in it.
    memset(&displays[0], 0, sizeof(displays[0]));
    return &displays[0];
}

#if DISPLAYIO_BUS_DISPLAYS
bool displayio_display_bus_setup(displayio_display_bus_t *bus, ov_obj_t bus_obj) {
    const displayio_display_bus_protocol_t *p =
        (const displayio_display_bus_protocol_t *)ov_proto_get(OV_QSTR_protocol_display_bus, bus_obj);
    // The lookup comes before any write, so a false result leaves *bus as it was.
    if (p == nullptr) {
        return false;
    }
    bus->bus = bus_obj;
    // The operations are copied out of the protocol, so later calls through bus need no further
    // lookup.
    bus->bus_reset = p->bus_reset;
    bus->bus_free = p->bus_free;
    bus->begin_transaction = p->begin_transaction;
    bus->send = p->send;
    bus->end_transaction = p->end_transaction;
    bus->flush = p->flush;
    bus->collect_ptrs = p->collect_ptrs;
    return true;
}
#endif

primary_display_bus_t *allocate_display_bus_or_raise() {
    const ov_obj_type_t *t = display_buses[0].bus_base.type;
    // The same two free states as in slot_free, tested on the bus slot's type.
    if (t != nullptr && t != &ov_type_NoneType) {
        ov_raise_RuntimeError(OV_COMPRESSED_ROM_TEXT("Too many display busses; forgot displayio.release_displays() ?"));
    }
    memset(&display_buses[0], 0, sizeof(display_buses[0]));
    return &display_buses[0];
}

// Frees both slots for the next allocation. The display goes first and its bus second, so no
// display is left in its slot with a bus that has already been shut down.
void common_hal_displayio_release_displays() {
    primary_display_number = -1;
#if DISPLAYIO_BUS_DISPLAYS
    if (!slot_free(&displays[0])) {
        // The type is the union's tag: it alone tells which member is live, so it must stay intact
        // until the matching release function has been chosen and given its member.
        if (displays[0].base.type == &busdisplay_busdisplay_type) {
            release_busdisplay(&displays[0].display);
        } else if (displays[0].base.type == &epaperdisplay_epaperdisplay_type) {
            release_epaperdisplay(&displays[0].epaper_display);
        } else if (displays[0].base.type == &framebufferio_framebufferdisplay_type) {
            release_framebufferdisplay(&displays[0].framebuffer_display);
        }
        displays[0].base.type = &ov_type_NoneType;
    }
    const ov_obj_type_t *t = display_buses[0].bus_base.type;
    if (t == &fourwire_fourwire_type) {
        common_hal_fourwire_fourwire_deinit(&display_buses[0].fourwire_bus);
    } else if (t == &i2cdisplaybus_i2cdisplaybus_type) {
        common_hal_i2cdisplaybus_i2cdisplaybus_deinit(&display_buses[0].i2cdisplay_bus);
    } else if (t == &sharpdisplay_framebuffer_type) {
        common_hal_sharpdisplay_framebuffer_deinit(&display_buses[0].sharpdisplay);
    }
    // Runs whichever branch was taken, so a bus slot that was never used also ends up marked with
    // None's type.
    display_buses[0].bus_base.type = &ov_type_NoneType;
#endif
    // Outside the conditional block, so the terminal is stopped on ports without bus displays too.
    supervisor_stop_terminal();
}

void displayio_background() {
#if DISPLAYIO_BUS_DISPLAYS
    // A pending interrupt or reload takes precedence; the refresh is skipped for this tick instead
    // of holding either of them up.
    if (ov_hal_is_interrupted() || autoreload_ready()) {
        return;
    }
    if (displays[0].base.type == &busdisplay_busdisplay_type) {
        busdisplay_busdisplay_background(&displays[0].display);
    } else if (displays[0].base.type == &epaperdisplay_epaperdisplay_type) {
        epaperdisplay_epaperdisplay_background(&displays[0].epaper_display);
    } else if (displays[0].base.type == &framebufferio_framebufferdisplay_type) {
        framebufferio_framebufferdisplay_background(&displays[0].framebuffer_display);
    }
#endif
}

// Handles the bus before the display, the reverse of the release. Apart from marking an unused bus
// slot, it writes no type here, and it leaves primary_display_number alone.
void reset_displays() {
#if DISPLAYIO_BUS_DISPLAYS
    const ov_obj_type_t *t = display_buses[0].bus_base.type;
    if (t == &fourwire_fourwire_type) {
        fourwire_fourwire_reset(&display_buses[0].fourwire_bus);
    } else if (t == &i2cdisplaybus_i2cdisplaybus_type) {
        i2cdisplaybus_i2cdisplaybus_reset(&display_buses[0].i2cdisplay_bus);
    } else if (t == &sharpdisplay_framebuffer_type) {
        common_hal_sharpdisplay_framebuffer_reset(&display_buses[0].sharpdisplay);
    } else if (t == nullptr) {
        display_buses[0].bus_base.type = &ov_type_NoneType; // never held a bus
    }
    if (displays[0].base.type == &busdisplay_busdisplay_type) {
        busdisplay_busdisplay_reset(&displays[0].display);
    } else if (displays[0].base.type == &epaperdisplay_epaperdisplay_type) {
        epaperdisplay_epaperdisplay_reset(&displays[0].epaper_display);
    } else if (displays[0].base.type == &framebufferio_framebufferdisplay_type) {
        framebufferio_framebufferdisplay_reset(&displays[0].framebuffer_display);
    }
#endif
}

// The slots are static memory, so heap objects reachable only through them must be reported here
// or the collector could free them while the display still uses them. The bus and the display have
// separate chains because both slots can be occupied at once.
void displayio_gc_collect() {
#if DISPLAYIO_BUS_DISPLAYS
    const ov_obj_type_t *t = display_buses[0].bus_base.type;
    if (t == &fourwire_fourwire_type) {
        fourwire_fourwire_collect_ptrs(OV_OBJ_FROM_PTR(&display_buses[0]));
    } else if (t == &i2cdisplaybus_i2cdisplaybus_type) {
        i2cdisplaybus_i2cdisplaybus_collect_ptrs(OV_OBJ_FROM_PTR(&display_buses[0]));
    } else if (t == &sharpdisplay_framebuffer_type) {
        sharpdisplay_framebuffer_collect_ptrs(&display_buses[0].sharpdisplay);
    }
    if (displays[0].base.type == &busdisplay_busdisplay_type) {
        busdisplay_busdisplay_collect_ptrs(&displays[0].display);
    } else if (displays[0].base.type == &epaperdisplay_epaperdisplay_type) {
        epaperdisplay_epaperdisplay_collect_ptrs(&displays[0].epaper_display);
    } else if (displays[0].base.type == &framebufferio_framebufferdisplay_type) {
        framebufferio_framebufferdisplay_collect_ptrs(&displays[0].framebuffer_display);
    }
#endif
}

// Only ever selects: with a free slot the current choice stays as it is.
void common_hal_displayio_auto_primary_display() {
    if (!slot_free(&displays[0])) {
        primary_display_number = 0;
    }
}

ov_obj_t common_hal_displayio_get_primary_display() {
    // Both conditions are needed, since an occupied slot can have no primary chosen, and a free
    // slot must not be handed out as an object.
    if (primary_display_number == 0 && !slot_free(&displays[0])) {
        return OV_OBJ_FROM_PTR(&displays[0]);
    }
    return ov_const_none;
}

void common_hal_displayio_set_primary_display(ov_obj_t display) {
    if (display == ov_const_none) {
        primary_display_number = -1;
        return;
    }
    // The slot's address never changes, so a reference kept from before a release still compares
    // equal; the slot_free test rejects it. When the error is raised, the earlier primary display
    // stays selected.
    if (!slot_free(&displays[0]) && display == OV_OBJ_FROM_PTR(&displays[0])) {
        primary_display_number = 0;
        return;
    }
    ov_raise_TypeError_varg(OV_COMPRESSED_ROM_TEXT("%q must be of type %q or %q, not %q"), (qstr)OV_QSTR_Display,
                            (qstr)OV_QSTR_AnyDisplay, (qstr)OV_QSTR_None, (qstr)ov_obj_get_type(display)->name);
}
