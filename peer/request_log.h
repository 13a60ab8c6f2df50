// The requests a sandbox has answered, oldest first, for tests to read back. Only the heads stay
// in memory: a body is kept as a private file in the log's folder (hard-linked when it was
// streamed to disk already) and read again when the records are asked for, so a long run with
// large requests stays small. A body over the record limit is not kept at all, and past
// `maxRecords` the oldest records go.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "peer/received_body.h"

namespace qbpeer {

// ASCII letters compared without case, as header names are.
bool EqualsNoCase(std::string_view a, std::string_view b);

struct RecordedRequest {
    std::string method;
    std::string target;                        // path and query as sent
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;                          // as received (empty when refused with 413)
    std::uint64_t bodySize = 0;
    bool bodyOmitted = false;                  // over the record limit, or it could not be kept
    bool tls = false;
    std::string remoteAddress;
    int remotePort = 0;                        // tells the client's connections apart

    // The first value of a header (names case-insensitive), or empty.
    std::string Header(std::string_view name) const;
};

class RequestLog {
public:
    // `folder` is the log's own: whatever is in it is removed now and when the log goes.
    RequestLog(std::string folder, std::size_t recordLimit, std::size_t maxRecords);
    ~RequestLog();
    RequestLog(const RequestLog&) = delete;
    RequestLog& operator=(const RequestLog&) = delete;

    // `record` without its body, which is taken from `body`.
    void Add(RecordedRequest record, const ReceivedBody& body);
    // The records with their bodies.
    std::vector<RecordedRequest> All() const;
    void Clear();

private:
    struct Entry {
        RecordedRequest head;
        std::string file;          // empty: no body kept
    };

    bool Keep(const ReceivedBody& body, const std::string& file) const;

    const std::string folder_;
    const std::size_t recordLimit_;
    const std::size_t maxRecords_;
    mutable std::mutex mutex_;
    std::deque<Entry> entries_;
    std::uint64_t next_ = 0;
};

}  // namespace qbpeer
