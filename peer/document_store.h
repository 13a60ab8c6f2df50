// The documents the sandbox has accepted, kept in a storage folder so that a second process
// (the program's --set-status) can change a document's status while a server runs:
//
//   STORAGE/incoming/           request bodies and decoded data while a Submit is read
//   STORAGE/requests/           the bodies of the requests a running sandbox recorded
//   STORAGE/documents/ID/record.json   what was submitted, the token, the status
//   STORAGE/documents/ID/document      the decoded file (none for a Submit without one)
//   STORAGE/documents/ID/lock          held while the record is read or rewritten
//   STORAGE/serving.lock        held by the sandbox that serves the folder
//   STORAGE/admin-token         that sandbox's admin token (0600), while it serves
//
// Records are rewritten atomically (a temporary file renamed over the old one) under the lock,
// so a status change and a status check never lose each other's update.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qbpeer {

inline constexpr std::string_view kInProgress = "In Progress";
inline constexpr std::string_view kCompleted = "Completed";
inline constexpr std::string_view kExpired = "Expired";

struct DocumentRecord {
    std::string id;
    std::string authToken;
    std::string method;               // "Submit" or "SubmitWithFile"
    std::string userName;
    std::string contextIdentifier;
    std::string documentName;
    std::string orderNumber;
    std::string expirationDate;
    std::string password;
    std::string templateId;
    std::vector<std::pair<std::string, std::string>> parameters;   // as sent, in order
    std::string fileType;             // empty without a file
    bool hasFile = false;
    std::uint64_t size = 0;           // of the decoded file
    std::string submitted;            // UTC, "2024-01-31T12:00:00Z"
    std::string status = std::string(kInProgress);
    int statusChecks = 0;             // CheckStatus requests answered for it
};

class DocumentStore {
public:
    // An empty folder: a private temporary one, removed with the store. Empty error on success.
    DocumentStore(std::string folder, std::string& error);
    ~DocumentStore();
    DocumentStore(const DocumentStore&) = delete;
    DocumentStore& operator=(const DocumentStore&) = delete;

    const std::string& Folder() const { return folder_; }
    std::string IncomingFolder() const { return folder_ + "/incoming"; }
    std::string RequestsFolder() const { return folder_ + "/requests"; }
    std::string AdminTokenFile() const { return folder_ + "/admin-token"; }
    std::string DocumentFile(std::string_view id) const;

    // Gives the record a new Id and AuthToken, moves the decoded file (when `dataFile` is not
    // empty) into the document's folder and writes the record. False with the reason, and
    // nothing of the document kept.
    bool Add(DocumentRecord& record, const std::string& dataFile, std::string& error);

    std::optional<DocumentRecord> Find(std::string_view id) const;
    // Only with the document's own token: to anyone else it does not exist.
    std::optional<DocumentRecord> Authorized(std::string_view id, std::string_view token) const;

    // False with the reason (unknown document, unusable status text, a write that failed).
    bool SetStatus(std::string_view id, std::string_view status, std::string& error);
    // Counts one status check of an in-progress document and completes it once
    // `completeAfterChecks` checks have been answered (never when negative). Gives the record
    // to answer the check with.
    std::optional<DocumentRecord> Check(std::string_view id, int completeAfterChecks, std::string& error);

    // The reason a status text cannot be stored, or empty.
    static std::string StatusError(std::string_view status);

    // Makes this process the one that serves the folder, until Release(): takes its lock,
    // removes what a sandbox that was killed left in incoming/ (request bodies, with documents
    // and passwords in clear) and writes `adminToken` to the admin-token file. False with the
    // reason, and nothing taken, when another sandbox serves the folder. The command line's
    // status change needs no claim.
    bool Claim(const std::string& adminToken, std::string& error);
    void Release();

private:
    std::string DocumentFolder(std::string_view id) const;
    std::optional<DocumentRecord> Read(std::string_view id) const;
    bool Write(const DocumentRecord& record, std::string& error) const;

    std::string folder_;
    bool owned_ = false;
    int servingLock_ = -1;
};

// The record as it is stored (JSON, UTF-8).
std::string RecordJson(const DocumentRecord& record);

// `bytes` random bytes from the system's CSPRNG, as lower-case hex; empty when it fails.
std::string RandomHex(std::size_t bytes);

}  // namespace qbpeer
