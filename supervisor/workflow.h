// The workflows through which a host reaches the board (USB serial and drive).
#pragma once

void supervisor_workflow_start();
void supervisor_workflow_reset();
