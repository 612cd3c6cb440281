// Reading foreign files in a process of their own: the reader program (vynreader) is spawned with a link
// at a fixed descriptor, runs the named reader under an address-space and CPU limit with OpenCASCADE's signal
// handling on, and sends its result back as one framed reply; this process ends it at the wall-time limit. A
// crash, a limit or a damaged reply costs the reader only; the caller gets a clear reason and this process
// stays as it was. The reader is a new program image, not a copy of this process, so locks other threads hold
// here cannot stop it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "kernel/io/IwByteStream.h"

// The limits a reader runs under. Zero turns a limit off.
struct HwChildLimits {
    std::uint64_t addressSpaceBytes = std::uint64_t(4) << 30; // ignored in sanitizer builds
    std::uint32_t cpuSeconds = 600;
    std::uint32_t wallMs = 600000;
};

// The process-wide limits (tests lower them).
HwChildLimits& HwGetChildLimits();

// Off: readers run in this process (fuzz targets, which want the fault where it happens, and the reader
// program itself). On by default.
void HwSetReadInChild(bool bOn);
bool HwGetReadInChild();

// Polled about ten times a second while a reader runs; true ends it (the user cancelled).
void HwSetReadCancelCheck(std::function<bool()> check);

// The reader program. Empty (the default) means vynreader in the running program's folder.
void HwSetReaderProgram(std::string path);
std::string HwGetReaderProgram();

// The reader program started ahead: the program starts one at idle after start-up and again after each
// read that used it, so that a read does not wait for the reader to start (it loads many libraries). At
// most one spare; it waits for its request without limits (time limits count from the request on) and
// ends with this program. A read takes the spare when it is a ready reader of the current reader program;
// a dead or stale one is ended and the read starts a reader of its own.
// Starts the spare unless a ready one is there; a reader that cannot start leaves none (the read says why).
void HwPrepareSpareReader();
// Whether a spare is there (false after a read used it, until the next HwPrepareSpareReader).
bool HwHasSpareReader();
// Whether a read ran since the last HwPrepareSpareReader (the program then starts the next spare).
bool HwSpareReaderWanted();
// The spare's process id, or 0 (tests).
pid_t HwGetSpareReaderPid();
// Ends the spare.
void HwEndSpareReader();

enum class HwChildOutcome {
    Done,         // the reader sent a whole reply and exited normally
    Crashed,      // the reader ended with a signal or a failure status (a fault in a reader)
    OutOfMemory,  // the reader ran out of its address space
    TimedOut,     // the CPU or wall-time limit ended it
    Cancelled,    // the cancel check asked for it
    DamagedReply, // the reply was cut or malformed
    NotStarted,   // no reader could be started
};

// Runs the reader registered under the name in the reader program with the request bytes and gives back
// its reply. Done with the reply, or another outcome with rWhy saying what happened in words (for "The
// file could not be read: ...").
HwChildOutcome HwRunInChild(const std::string& crReader, const std::vector<std::uint8_t>& crRequest,
                            std::vector<std::uint8_t>& rReply, std::string& rWhy);

// The reader program's side. A reader decodes its request (throwing IwFormatError on a bad one) and
// writes its reply.
using HwChildReader = std::function<void(IwByteReader& rRequest, IwByteWriter& rReply)>;
void HwRegisterChildReader(const std::string& crName, HwChildReader reader);

// Waits for one request from the parent's link for as long as the link is open, sets the limits it names,
// runs the named reader and sends the framed reply; then ends the process (no destructors, no exit handlers)
// with status 0, or a status this side reads as out of memory or failed.
[[noreturn]] void HwServeReadRequest();
