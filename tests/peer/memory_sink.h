// A Data sink that keeps each decoded element in memory, for the scanner's tests and fuzzing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "peer/data_scanner.h"

namespace peertest {

struct MemorySink : qbpeer::DataSink {
    std::vector<std::string> documents;
    bool Begin(std::size_t, std::string&) override { documents.emplace_back(); return true; }
    bool Write(std::string_view bytes, std::string&) override { documents.back().append(bytes); return true; }
    bool End(std::string&) override { return true; }
};

}  // namespace peertest
