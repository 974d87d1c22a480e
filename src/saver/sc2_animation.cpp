// The sprite animation: one step of a small state machine per tick of Timer1.
#include "saver/sc2.h"

namespace toddle {

void Sc2::Tick() {}

}  // namespace toddle
