// The live view of the board (--view [ADDR:]PORT): a small web server inside
// the simulator whose page shows the panels, LEDs, pins, buttons, encoders,
// the console and the kernel log as they change. Host code of the simulator.
#pragma once

#include <string>

namespace sim {

// Takes the option's value: "PORT" (on 127.0.0.1) or "ADDR:PORT" ("[ADDR]:PORT"
// for IPv6); PORT 0 takes any free port. False for a bad value. Called while
// the options are read, before the board is wired, so that the panels made
// then announce themselves to the view.
bool view_configure(const std::string &arg);
bool view_enabled();

// --console view: the USB console's host side is the page's terminal. Makes
// the pseudo-terminal whose master side the console is attached to (the view
// holds its other side) and returns the master, or -1.
int view_console_pty();

// Starts serving once the board is wired, and prints the page's address with
// its access token on stderr (not again after a reset of the board). False
// after printing why it cannot.
bool view_start(bool console_is_page);

// Called before the firmware restarts in a new program image: keeps the port,
// the token and the console's side across it, and closes the page's
// connections so that the page reconnects to the new image at once.
void view_before_reboot();

} // namespace sim
