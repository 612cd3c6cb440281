// Reading foreign files in a child process: the reader runs in a fork of this process under an
// address-space, CPU and wall-time limit, with OpenCASCADE's signal handling on, and sends its result
// back through a pipe as one framed reply. A crash, a limit or a damaged reply costs the child only; the
// caller gets a clear reason and this process stays as it was.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kernel/io/IwByteStream.h"

// The limits a reading child runs under. Zero turns a limit off.
struct HwChildLimits {
    std::uint64_t addressSpaceBytes = std::uint64_t(4) << 30; // ignored in sanitizer builds
    std::uint32_t cpuSeconds = 600;
    std::uint32_t wallMs = 600000;
};

// The process-wide limits (tests lower them).
HwChildLimits& HwGetChildLimits();

// Off: readers run in this process (fuzz targets, which want the fault where it happens). On by default.
void HwSetReadInChild(bool bOn);
bool HwGetReadInChild();

// Polled about ten times a second while a child reads; true ends the child (the user cancelled).
void HwSetReadCancelCheck(std::function<bool()> check);

enum class HwChildOutcome {
    Done,         // the child sent a whole reply and exited normally
    Crashed,      // the child ended with a signal (a fault in a reader)
    OutOfMemory,  // the child ran out of its address space
    TimedOut,     // the CPU or wall-time limit ended it
    Cancelled,    // the cancel check asked for it
    DamagedReply, // the reply was cut or malformed
    NotStarted,   // no child could be made
};

// Runs body in a child and gives back what it wrote. Done with the reply, or another outcome with rWhy
// saying what happened in words (for "The file could not be read: ..."). The body runs in a copy of
// this process: it must not touch locks other threads may hold (the program's log among them).
HwChildOutcome HwRunInChild(const std::function<void(IwByteWriter&)>& body, std::vector<std::uint8_t>& rReply,
                            std::string& rWhy);
