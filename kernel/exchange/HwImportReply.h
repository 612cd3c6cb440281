// The reply a reading child sends back: the translator's status, its messages, the header and the
// kernel arrays with each object's entity data (name, colour, levels, hidden), in the kernel's checked
// binary form. Reading checks every count and record; a damaged reply builds nothing.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "kernel/exchange/HwAbstractMessageLogger.h"
#include "kernel/exchange/HwHeaderInfo.h"
#include "kernel/exchange/HwShapeDelivery.h"
#include "kernel/io/IwByteStream.h"

class IwContext;

// A logger that keeps every message for the reply.
class HwCollectingLogger final : public HwAbstractMessageLogger {
public:
    IwStatus LogMessage(HwMessageSeverity_Type eSeverity, const char* pszMessage) override;
    std::vector<std::pair<HwMessageSeverity_Type, std::string>> m_messages;
};

void HwWriteImportReply(IwByteWriter& rOut, IwStatus status, const HwCollectingLogger& crLog,
                        const HwHeaderInfo& crHeader, const HwImportArrays& crArrays);

// Appends the reply's objects (made in crContext) to rArrays, passes its messages to pLogger and gives
// its status. False (nothing appended, nothing logged) when the reply is damaged.
bool HwReadImportReply(const std::vector<std::uint8_t>& crReply, IwContext& crContext, IwStatus& rStatus,
                       HwAbstractMessageLogger* pLogger, HwHeaderInfo& rHeader, HwImportArrays& rArrays);
