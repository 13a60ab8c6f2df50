// What the client tells of an add-in that it could not load, connect or use: it goes on
// without it, and a reader (a test, the front end's transcript) finds why here.
#pragma once

#include <string>

#include "qbwin/errors.h"

namespace qbhost {

struct AddinReport {
    std::string progId;
    qbwin::HRESULT result;
    std::string text;  // what failed, in words

    // "<ProgID>: <text> (0x80004005)"
    std::string Line() const;
};

}  // namespace qbhost
