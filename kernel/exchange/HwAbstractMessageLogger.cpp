/*
 * Forwards a message to the logger as a C string, or drops it without one.
 */
#include "kernel/exchange/HwAbstractMessageLogger.h"

HwAbstractMessageLogger::~HwAbstractMessageLogger() = default;

void HwLog(HwAbstractMessageLogger* pLogger, HwMessageSeverity_Type eSeverity, const std::string& crMessage) {
    if (pLogger)
        pLogger->LogMessage(eSeverity, crMessage.c_str());
}
