// A request body as it is read: in memory for the small SOAP requests, or streamed to a
// private file for a Submit, which carries whole documents (nothing of it is held in memory).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qbpeer {

class ReceivedBody {
public:
    ReceivedBody() = default;
    ~ReceivedBody();
    ReceivedBody(const ReceivedBody&) = delete;
    ReceivedBody& operator=(const ReceivedBody&) = delete;

    // Streams what follows into a new file in `folder`. False with the reason.
    bool StreamTo(const std::string& folder, std::string& error);
    // False when a streamed body cannot be written; Error() tells why.
    bool Append(std::string_view bytes);

    bool Streamed() const { return fd_ >= 0 || !file_.empty(); }
    std::uint64_t Size() const { return size_; }
    // The body of one that is not streamed.
    const std::string& Text() const { return text_; }
    // The file of a streamed body, complete once Close() succeeded.
    const std::string& File() const { return file_; }
    bool Close();
    const std::string& Error() const { return error_; }

private:
    int fd_ = -1;
    std::string file_;
    std::string text_;
    std::uint64_t size_ = 0;
    std::string error_;
};

}  // namespace qbpeer
