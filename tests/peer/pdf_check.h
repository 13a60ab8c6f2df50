// Reads a PDF as a viewer finds its way through one: from startxref to the cross-reference
// table, from each entry to its object, from each stream's /Length to its "endstream".
#pragma once

#include <map>
#include <string>

namespace peertest {

struct PdfLayout {
    std::string problem;                  // empty when the file holds together
    std::map<int, std::string> objects;   // number -> text from "N 0 obj" to "endobj"
    std::map<int, std::string> streams;   // number -> the stream's data, for stream objects
    std::string trailer;
};

PdfLayout ReadPdf(const std::string& pdf);

}  // namespace peertest
