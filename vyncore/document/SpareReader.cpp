/*
 * Starts a spare reader at the first idle with child reading on, later when wanted.
 */
#include "document/SpareReader.h"

#include "kernel/exchange/HwGuardedChild.h"

void KeepSpareReaderAtIdle() {
    static bool s_started = false;
    if (!HwGetReadInChild())
        return;
    if (!s_started || HwSpareReaderWanted()) {
        s_started = true;
        HwPrepareSpareReader();
    }
}
