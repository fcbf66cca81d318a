/*
 * Shows the tray icon before the start-up sequence is set going.
 */
#include "window_created.h"

#include "program/start_up.h"
#include "tray.h"

namespace lanhe {

void handle_created(Program& program, Tray& tray) {
    tray.show();
    start_up(program);
}

}  // namespace lanhe
