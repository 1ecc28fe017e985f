// Workflows: USB comes up once after boot.py, then the console is selected.
#include "supervisor/workflow.h"

#include "supervisor/serial.h"
#include "supervisor/usb.h"

void supervisor_workflow_start() {
    usb_init();
    serial_init();
}

void supervisor_workflow_reset() {}
