// Quadrature decoding: each valid quarter step counts +1 when A leads B and
// -1 when B leads A; no change and a double change count nothing.
#include "shared-module/rotaryio/IncrementalEncoder.h"

namespace {
// Indexed by old state * 4 + new state.
constexpr int8_t transitions[16] = {
    0, -1, +1, 0,  //
    +1, 0, 0, -1,  //
    -1, 0, 0, +1,  //
    0, +1, -1, 0,  //
};
} // namespace

void shared_module_softencoder_state_update(rotaryio_incrementalencoder_obj_t *self, uint8_t new_state) {
    uint8_t next = new_state & 3;
    uint8_t old = self->state;
    self->state = next;
    self->sub_count = (int8_t)(self->sub_count + transitions[old * 4 + next]);
    if (self->sub_count >= self->divisor) {
        self->position = self->position + 1;
        self->sub_count = 0;
    } else if (self->sub_count <= -self->divisor) {
        self->position = self->position - 1;
        self->sub_count = 0;
    }
}
