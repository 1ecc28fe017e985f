// What the panels' glass shows, for watchers of the board such as the live
// view. A panel announces its glass once, when it is made, and reports every
// frame in which the glass changed (an e-paper panel: each refresh) with the
// picture it shows, the same it writes as PNG.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace sim {

class PanelObserver {
public:
    virtual ~PanelObserver() = default;
    // `glass` numbers the panels from 0 in the order they were made.
    virtual void panel_added(int glass, const std::string &name, const std::string &type, int width, int height) = 0;
    // rgb: width x height pixels of three bytes, rows top to bottom. Called
    // on the thread that ends the panel's frame; must not wait.
    virtual void panel_shown(int glass, const std::vector<uint8_t> &rgb) = 0;
    // Whether anyone looks now: a panel without a picture file of its own
    // then skips making the picture until someone does.
    virtual bool watching() const = 0;
};

// The one observer, set before the board is wired (null: none).
void panel_observe(PanelObserver *observer);

// For panels. panel_glass_add() returns the glass's number, or -1 when
// there is no observer (panel_glass_shown() then does nothing). A panel
// keeps a change it did not report while nobody watched (its frame stays
// due), so the observer always ends up with what the glass shows.
int panel_glass_add(const std::string &name, const std::string &type, int width, int height);
bool panel_glass_watched(int glass);
void panel_glass_shown(int glass, const std::vector<uint8_t> &rgb);

} // namespace sim
