// Reading the paths of Illustrator, EPS and PDF files in the reader program (vynreader): the reading of a
// file into path records, the reader the program offers for it, and the call that runs it there. It knows
// nothing of the document, so the reader program is built with it and the path reader alone.
#pragma once

#include <string>
#include <vector>

#include "document/AiPathImporter.h"
#include "platform/Text.h"

// Reads the file's path records in this process, scaled by `scale` (document units per point); pdf tells
// a PDF file. Only regular files are read. False with a message when the file cannot be read or is not
// one of these files; the notice says how a file that ended early was read.
bool ReadAiRecords(platform::WStringView path, double scale, std::vector<AiCurveRecord>& records, bool& pdf,
                   std::string* error, std::string* notice);

// The same in the reader program while reading in a child is on (HwSetReadInChild): a crash, a limit or a
// damaged reply gives "The file could not be read: ...: <path>" and no records.
bool ReadAiRecordsGuarded(platform::WStringView path, double scale, std::vector<AiCurveRecord>& records,
                          bool& pdf, std::string* error, std::string* notice);

// Registers the reader "AI" (HwRegisterChildReader); the reader program calls it before it serves its
// request.
void RegisterAiChildReader();
