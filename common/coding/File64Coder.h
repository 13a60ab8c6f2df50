// A whole file as Base64 text in another file: one line of 64 characters and a line feed for
// each 48 bytes of the source, the last line shorter and padded.
#pragma once

#include <string>

#include "coding/Base64Coder.h"

class File64Coder : public Base64Coder {
public:
    // Both files are opened sharing nothing; the destination is created when missing and
    // written from its start without truncation. false when a file cannot be opened, the
    // source cannot be read or the text cannot be written (the destination may then hold
    // part of it).
    bool EncodeFile(const std::string& destination, const std::string& source);
};
