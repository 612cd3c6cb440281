// Where a translator reports what it skipped or could not read.
#pragma once

#include "kernel/exchange/HwTypes.h"

#include <string>

class HwAbstractMessageLogger {
public:
    virtual ~HwAbstractMessageLogger();
    // One message (UTF-8). Returns 1000 when taken.
    virtual IwStatus LogMessage(HwMessageSeverity_Type eSeverity, const char* pszMessage) = 0;
    // Called once when a translation ends.
    virtual void Flush() {}
};

// Sends a message to the logger when there is one.
void HwLog(HwAbstractMessageLogger* pLogger, HwMessageSeverity_Type eSeverity, const std::string& crMessage);
