/*
 * Keeps one error slot per thread; a new error overwrites it and a passed check leaves it alone.
 */
#include "kernel/nlib/NErrors.h"

namespace {

struct ErrorRecord {
    int number = 0;
    std::string routine;
};

thread_local ErrorRecord t_error;

} // namespace

void E_seterr(int number, const char* routine) {
    t_error.number = number;
    // A std::string cannot be built from null.
    t_error.routine = routine ? routine : "";
}

bool E_curinp(const gw_curve* curve, const char* routine) {
    if (curve && gw_IsValidCurve(*curve))
        return false;
    E_seterr(2, routine);
    return true;
}

int E_lasterr() {
    return t_error.number;
}

std::string E_lastroutine() {
    return t_error.routine;
}

void E_clrerr() {
    t_error = ErrorRecord();
}
