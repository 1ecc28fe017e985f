// The watcher of the panels' glass: see panel_observer.h.
#include "sim/board/panel_observer.h"

namespace sim {

namespace {
PanelObserver *observer;
int glasses;
} // namespace

void panel_observe(PanelObserver *o) { observer = o; }

int panel_glass_add(const std::string &name, const std::string &type, int width, int height) {
    // No number is used up without an observer. A panel made then keeps -1 for good, and stays
    // unwatched even if an observer is set later.
    if (!observer) {
        return -1;
    }
    // Numbers are handed out once and not reused.
    int glass = glasses++;
    observer->panel_added(glass, name, type, width, height);
    return glass;
}

bool panel_glass_watched(int glass) { return observer && glass >= 0 && observer->watching(); }

void panel_glass_shown(int glass, const std::vector<uint8_t> &rgb) {
    if (observer && glass >= 0) {
        observer->panel_shown(glass, rgb);
    }
}

} // namespace sim
