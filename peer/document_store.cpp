#include "peer/document_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include <nlohmann/json.hpp>
#include <openssl/crypto.h>
#include <openssl/rand.h>

#include "peer/file_util.h"

namespace qbpeer {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr std::size_t kIdBytes = 16;
constexpr std::size_t kMaxStatus = 100;

// Ids come from requests: only the shape the store hands out may reach a file name.
bool IsId(std::string_view id)
{
    if (id.size() != 2 * kIdBytes)
        return false;
    for (const char c : id) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

std::string SystemError(const std::string& what, int error)
{
    return what + ": " + qbpeer::SystemError(error);
}

// A temporary file (0600) beside `path`, written, synced and renamed over it.
bool WriteAtomically(const std::string& path, std::string_view text, std::string& error)
{
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        error = SystemError("cannot write " + path, errno);
        return false;
    }
    const int writeError = !WriteAll(fd, text) ? errno : (::fsync(fd) == 0 ? 0 : errno);
    ::close(fd);
    if (writeError != 0 || std::rename(temporary.c_str(), path.c_str()) != 0) {
        error = SystemError("cannot write " + path, writeError ? writeError : errno);
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

std::string UtcNow()
{
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// Holds the document's lock for as long as it lives; both processes and threads take it.
class DocumentLock {
public:
    explicit DocumentLock(const std::string& path)
        : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600))
    {
        if (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~DocumentLock()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    DocumentLock(const DocumentLock&) = delete;
    DocumentLock& operator=(const DocumentLock&) = delete;
    bool Held() const { return fd_ >= 0; }

private:
    int fd_;
};

json ToJson(const DocumentRecord& r)
{
    json parameters = json::array();
    for (const auto& [name, value] : r.parameters)
        parameters.push_back({{"Name", name}, {"Value", value}});
    json signers = json::array();
    for (const Signer& signer : r.signers)
        signers.push_back({{"Role", signer.role}, {"Name", signer.name}, {"Email", signer.email}});
    return {{"Id", r.id}, {"AuthToken", r.authToken}, {"Method", r.method}, {"UserName", r.userName},
            {"ContextIdentifier", r.contextIdentifier}, {"DocumentName", r.documentName},
            {"OrderNumber", r.orderNumber}, {"ExpirationDate", r.expirationDate}, {"Password", r.password},
            {"TemplateId", r.templateId}, {"Parameters", parameters}, {"FileType", r.fileType},
            {"HasFile", r.hasFile}, {"Size", r.size}, {"Submitted", r.submitted}, {"Signers", signers},
            {"Status", r.status}, {"StatusChecks", r.statusChecks}, {"Signed", r.signedAt}};
}

DocumentRecord FromJson(const json& j)
{
    DocumentRecord r;
    r.id = j.at("Id");
    r.authToken = j.at("AuthToken");
    r.method = j.value("Method", "");
    r.userName = j.value("UserName", "");
    r.contextIdentifier = j.value("ContextIdentifier", "");
    r.documentName = j.value("DocumentName", "");
    r.orderNumber = j.value("OrderNumber", "");
    r.expirationDate = j.value("ExpirationDate", "");
    r.password = j.value("Password", "");
    r.templateId = j.value("TemplateId", "");
    for (const json& p : j.value("Parameters", json::array()))
        r.parameters.emplace_back(p.value("Name", ""), p.value("Value", ""));
    r.fileType = j.value("FileType", "");
    r.hasFile = j.value("HasFile", false);
    r.size = j.value("Size", std::uint64_t{0});
    r.submitted = j.value("Submitted", "");
    for (const json& s : j.value("Signers", json::array()))
        r.signers.push_back({s.value("Role", ""), s.value("Name", ""), s.value("Email", "")});
    r.status = j.value("Status", std::string(kInProgress));
    r.statusChecks = j.value("StatusChecks", 0);
    r.signedAt = j.value("Signed", "");
    return r;
}

}  // namespace

std::string LocalDate()
{
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

bool PastExpiry(std::string_view expirationDate, std::string_view today)
{
    const auto isDate = [](std::string_view date) {
        if (date.size() != 10)
            return false;
        for (std::size_t i = 0; i < date.size(); ++i) {
            const bool dash = i == 4 || i == 7;
            if (dash ? date[i] != '-' : !(date[i] >= '0' && date[i] <= '9'))
                return false;
        }
        return true;
    };
    // Dates of that one form order as text.
    return isDate(expirationDate) && isDate(today) && expirationDate < today;
}

bool ApplyExpiry(DocumentRecord& record, std::string_view today)
{
    if (record.status != kInProgress || !PastExpiry(record.expirationDate, today))
        return false;
    record.status = kExpired;
    return true;
}

std::string RecordJson(const DocumentRecord& record)
{
    // Metadata arrives as the client sent it; bytes that are not UTF-8 are kept as U+FFFD.
    return ToJson(record).dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

std::string RandomHex(std::size_t bytes)
{
    std::string raw(bytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(bytes)) != 1)
        return {};
    constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    for (const unsigned char c : raw) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

DocumentStore::DocumentStore(std::string folder, std::string& error)
    : folder_(std::move(folder))
{
    error.clear();
    std::error_code ec;
    if (folder_.empty()) {
        std::string pattern = (fs::temp_directory_path(ec) / "quillbrook-sandbox-XXXXXX").string();
        if (ec || !::mkdtemp(pattern.data())) {
            error = SystemError("cannot make a storage folder", ec ? ec.value() : errno);
            return;
        }
        folder_ = pattern;
        owned_ = true;
    }
    for (const char* sub : {"/incoming", "/requests", "/documents"}) {
        fs::create_directories(folder_ + sub, ec);
        if (ec) {
            error = "cannot use the storage folder " + folder_ + ": " + ec.message();
            return;
        }
    }
}

DocumentStore::~DocumentStore()
{
    Release();
    if (owned_) {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
}

std::string DocumentStore::DocumentFolder(std::string_view id) const
{
    return folder_ + "/documents/" + std::string(id);
}

std::string DocumentStore::DocumentFile(std::string_view id) const
{
    return DocumentFolder(id) + "/document";
}

std::string DocumentStore::StatusError(std::string_view status)
{
    if (status.empty())
        return "the status is empty";
    if (status.size() > kMaxStatus)
        return "the status is longer than " + std::to_string(kMaxStatus) + " bytes";
    for (const char c : status) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return "the status holds a control character";
    }
    return {};
}

bool DocumentStore::Add(DocumentRecord& record, const std::string& dataFile, std::string& error)
{
    record.id = RandomHex(kIdBytes);
    record.authToken = RandomHex(kIdBytes);
    if (record.id.empty() || record.authToken.empty()) {
        error = "the random number generator failed";
        return false;
    }
    record.submitted = UtcNow();
    const std::string folder = DocumentFolder(record.id);
    if (::mkdir(folder.c_str(), 0700) != 0) {
        error = SystemError("cannot make " + folder, errno);
        return false;
    }
    if (!dataFile.empty() && std::rename(dataFile.c_str(), DocumentFile(record.id).c_str()) != 0)
        error = SystemError("cannot store the document in " + folder, errno);
    else if (const DocumentLock lock(folder + "/lock"); !lock.Held())
        error = SystemError("cannot lock " + folder, errno);
    else if (Write(record, error))
        return true;
    // No half-stored document (a file without a record) is left behind.
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return false;
}

std::optional<DocumentRecord> DocumentStore::Read(std::string_view id) const
{
    std::ifstream in(DocumentFolder(id) + "/record.json", std::ios::binary);
    if (!in)
        return std::nullopt;
    try {
        return FromJson(json::parse(in));
    } catch (const json::exception&) {
        return std::nullopt;
    }
}

bool DocumentStore::Write(const DocumentRecord& record, std::string& error) const
{
    return WriteAtomically(DocumentFolder(record.id) + "/record.json", RecordJson(record), error);
}

std::optional<DocumentRecord> DocumentStore::Find(std::string_view id) const
{
    if (!IsId(id))
        return std::nullopt;
    const DocumentLock lock(DocumentFolder(id) + "/lock");
    return lock.Held() ? Read(id) : std::nullopt;
}

std::optional<DocumentRecord> DocumentStore::Authorized(std::string_view id, std::string_view token) const
{
    std::optional<DocumentRecord> record = Find(id);
    if (!record || record->authToken.size() != token.size() ||
        CRYPTO_memcmp(record->authToken.data(), token.data(), token.size()) != 0)
        return std::nullopt;
    return record;
}

template <typename Change>
std::optional<DocumentRecord> DocumentStore::Update(std::string_view id, Change change, std::string& error)
{
    if (!IsId(id) || !fs::is_directory(DocumentFolder(id))) {
        error = "no document " + std::string(id);
        return std::nullopt;
    }
    const DocumentLock lock(DocumentFolder(id) + "/lock");
    std::optional<DocumentRecord> record = lock.Held() ? Read(id) : std::nullopt;
    if (!record) {
        error = "cannot read the record of " + std::string(id);
        return std::nullopt;
    }
    if (change(*record) && !Write(*record, error))
        return std::nullopt;
    return record;
}

bool DocumentStore::SetStatus(std::string_view id, std::string_view status, std::string& error)
{
    if (error = StatusError(status); !error.empty())
        return false;
    return Update(id, [&](DocumentRecord& record) {
        record.status = status;
        return true;
    }, error).has_value();
}

std::optional<DocumentRecord> DocumentStore::Check(std::string_view id, int completeAfterChecks, std::string& error)
{
    const std::string today = LocalDate();
    return Update(id, [&](DocumentRecord& record) {
        ApplyExpiry(record, today);
        if (completeAfterChecks >= 0 && record.status == kInProgress && record.statusChecks >= completeAfterChecks)
            record.status = kCompleted;
        ++record.statusChecks;
        return true;
    }, error);
}

SignResult DocumentStore::Sign(std::string_view id, std::string_view token, std::optional<DocumentRecord>& record,
                               std::string& error)
{
    record = Authorized(id, token);
    if (!record)
        return SignResult::NotFound;
    const std::string today = LocalDate();
    bool signable = false;
    record = Update(id, [&](DocumentRecord& r) {
        const bool expired = ApplyExpiry(r, today);
        signable = r.status == kInProgress;
        if (signable) {
            r.status = kCompleted;
            r.signedAt = UtcNow();
        }
        return expired || signable;
    }, error);
    if (!record)
        return SignResult::Failed;
    return signable ? SignResult::Signed : SignResult::NotInProgress;
}

bool DocumentStore::Claim(const std::string& adminToken, std::string& error)
{
    if (servingLock_ >= 0) {
        error = "the storage folder " + folder_ + " is served already";
        return false;
    }
    const std::string path = folder_ + "/serving.lock";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        error = SystemError("cannot open " + path, errno);
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        error = errno == EWOULDBLOCK ? "another sandbox serves the storage folder " + folder_
                                     : SystemError("cannot lock " + path, errno);
        ::close(fd);
        return false;
    }
    EmptyFolder(IncomingFolder());
    if (!WriteAtomically(AdminTokenFile(), adminToken + "\n", error)) {
        ::close(fd);
        return false;
    }
    servingLock_ = fd;
    return true;
}

void DocumentStore::Release()
{
    if (servingLock_ < 0)
        return;
    ::unlink(AdminTokenFile().c_str());
    ::close(servingLock_);
    servingLock_ = -1;
}

}  // namespace qbpeer
