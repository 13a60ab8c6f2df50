#include "peer/request_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "peer/file_util.h"

namespace qbpeer {

namespace {

namespace fs = std::filesystem;

bool WriteNewFile(const std::string& path, std::string_view bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    const bool written = WriteAll(fd, bytes);
    if (::close(fd) == 0 && written)
        return true;
    ::unlink(path.c_str());
    return false;
}

}  // namespace

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

std::string RecordedRequest::Header(std::string_view name) const
{
    for (const auto& [key, value] : headers) {
        if (EqualsNoCase(key, name))
            return value;
    }
    return {};
}

RequestLog::RequestLog(std::string folder, std::size_t recordLimit, std::size_t maxRecords)
    : folder_(std::move(folder)), recordLimit_(recordLimit), maxRecords_(maxRecords)
{
    EmptyFolder(folder_);
}

RequestLog::~RequestLog()
{
    EmptyFolder(folder_);
}

void RequestLog::Add(RecordedRequest record, const ReceivedBody& body)
{
    record.body.clear();
    record.bodySize = body.Size();
    record.bodyOmitted = body.Size() > recordLimit_;
    std::string file;
    if (!record.bodyOmitted && body.Size() > 0) {
        {
            std::lock_guard lock(mutex_);
            file = folder_ + "/" + std::to_string(next_++);
        }
        if (!Keep(body, file)) {
            record.bodyOmitted = true;
            file.clear();
        }
    }
    std::lock_guard lock(mutex_);
    entries_.push_back({std::move(record), std::move(file)});
    while (entries_.size() > maxRecords_) {
        if (!entries_.front().file.empty())
            ::unlink(entries_.front().file.c_str());
        entries_.pop_front();
    }
}

std::vector<RecordedRequest> RequestLog::All() const
{
    std::lock_guard lock(mutex_);
    std::vector<RecordedRequest> records;
    records.reserve(entries_.size());
    for (const Entry& entry : entries_) {
        records.push_back(entry.head);
        if (entry.file.empty())
            continue;
        std::ifstream in(entry.file, std::ios::binary);
        records.back().body.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (records.back().body.size() != entry.head.bodySize) {   // removed or cut under us
            records.back().body.clear();
            records.back().bodyOmitted = true;
        }
    }
    return records;
}

void RequestLog::Clear()
{
    std::lock_guard lock(mutex_);
    for (const Entry& entry : entries_) {
        if (!entry.file.empty())
            ::unlink(entry.file.c_str());
    }
    entries_.clear();
}

// A streamed body is on disk already: a second name for its file costs nothing.
bool RequestLog::Keep(const ReceivedBody& body, const std::string& file) const
{
    if (!body.Streamed())
        return WriteNewFile(file, body.Text());
    if (::link(body.File().c_str(), file.c_str()) == 0)
        return true;
    std::error_code error;
    return fs::copy_file(body.File(), file, error) && !error;
}


}  // namespace qbpeer
