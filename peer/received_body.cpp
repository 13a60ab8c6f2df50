#include "peer/received_body.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace qbpeer {

namespace {

std::string SystemError(int error)
{
    return std::error_code(error, std::generic_category()).message();
}

}  // namespace

ReceivedBody::~ReceivedBody()
{
    Close();
    if (!file_.empty())
        ::unlink(file_.c_str());
}

bool ReceivedBody::StreamTo(const std::string& folder, std::size_t recordLimit, std::string& error)
{
    std::string path = folder + "/request-XXXXXX";
    fd_ = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd_ < 0) {
        error = "cannot make a file in " + folder + ": " + SystemError(errno);
        return false;
    }
    file_ = std::move(path);
    recordLimit_ = recordLimit;
    return true;
}

bool ReceivedBody::Append(std::string_view bytes)
{
    size_ += bytes.size();
    if (!Streamed()) {
        text_.append(bytes);
        return true;
    }
    if (!omitted_ && size_ <= recordLimit_) {
        text_.append(bytes);
    } else if (!omitted_) {
        omitted_ = true;
        std::string().swap(text_);
    }
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error_ = "cannot write " + file_ + ": " + SystemError(errno);
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool ReceivedBody::Close()
{
    if (fd_ < 0)
        return error_.empty();
    if (::close(fd_) != 0 && error_.empty())
        error_ = "cannot write " + file_ + ": " + SystemError(errno);
    fd_ = -1;
    return error_.empty();
}

}  // namespace qbpeer
