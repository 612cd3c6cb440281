// The STEP, IGES and SAT translators as readers of the reader program: the request names the file and
// the options, the reader runs the translator in that process and replies with its status, messages,
// header and objects (HwWriteImportReply).
#pragma once

#include "kernel/exchange/HwImportOptions.h"
#include "kernel/io/IwByteStream.h"

// The request a translator's reader takes.
void HwWriteTranslatorRequest(IwByteWriter& rOut, const char* pszPath, const HwImportOptions& crOptions);

// Registers the readers "STEP", "IGES" and "SAT" (HwRegisterChildReader); the reader program calls it
// before it serves its request.
void HwRegisterTranslatorChildReaders();
