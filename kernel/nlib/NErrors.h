// The NLib error record of the calling thread: the last error number and the routine that set it.
#pragma once

#include "kernel/nlib/gw_Records.h"

#include <string>

void E_seterr(int number, const char* routine);
// Tests a curve record given to a routine: records error 2 for the routine and answers true when the
// record is null or not a valid curve; false (no error) otherwise.
bool E_curinp(const gw_curve* curve, const char* routine);
// The last recorded error (0 when none) and its routine; E_clrerr forgets it.
int E_lasterr();
std::string E_lastroutine();
void E_clrerr();
