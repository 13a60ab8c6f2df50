#include "peer/received_body.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "peer/file_util.h"

namespace qbpeer {

ReceivedBody::~ReceivedBody()
{
    Close();
    if (!file_.empty())
        ::unlink(file_.c_str());
}

bool ReceivedBody::StreamTo(const std::string& folder, std::string& error)
{
    std::string path = folder + "/request-XXXXXX";
    fd_ = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd_ < 0) {
        error = "cannot make a file in " + folder + ": " + SystemError(errno);
        return false;
    }
    file_ = std::move(path);
    return true;
}

bool ReceivedBody::Append(std::string_view bytes)
{
    size_ += bytes.size();
    if (!Streamed()) {
        text_.append(bytes);
        return true;
    }
    if (!WriteAll(fd_, bytes)) {
        error_ = "cannot write " + file_ + ": " + SystemError(errno);
        return false;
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
