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

// One who is to sign: a role of the document's template and what was submitted for it.
struct Signer {
    std::string role;                 // "Tenant"
    std::string name;
    std::string email;
};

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
    std::vector<Signer> signers;      // in the order the template names their roles
    std::string status = std::string(kInProgress);
    int statusChecks = 0;             // CheckStatus requests answered for it
    std::string signedAt;             // UTC, once a person signed it on its page
};

// The local date, "2024-01-31": a document's expiry date names the last day it can be signed.
std::string LocalDate();
// True when `expirationDate` ("YYYY-MM-DD") is a day before `today`; a date in any other
// form never expires.
bool PastExpiry(std::string_view expirationDate, std::string_view today);
// An in-progress document past its expiry date is expired; true when that changed it.
bool ApplyExpiry(DocumentRecord& record, std::string_view today);

enum class SignResult { Signed, NotFound, NotInProgress, Failed };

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
    // Counts one status check, expires an in-progress document past its expiry date, and
    // completes one still in progress once `completeAfterChecks` checks of it have been
    // answered (never when negative). Gives the record to answer the check with.
    std::optional<DocumentRecord> Check(std::string_view id, int completeAfterChecks, std::string& error);
    // A person signed the document on its page: only with its own token, and only while it is
    // in progress (and not past its expiry date). `record` is the document afterwards (unset
    // for NotFound); `error` says why on Failed.
    SignResult Sign(std::string_view id, std::string_view token, std::optional<DocumentRecord>& record,
                    std::string& error);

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
    // Reads the record under its lock, lets `change` alter it and writes it back when `change`
    // answers true. Nothing when the document cannot be read or written (`error` says why).
    template <typename Change>
    std::optional<DocumentRecord> Update(std::string_view id, Change change, std::string& error);

    std::string folder_;
    bool owned_ = false;
    int servingLock_ = -1;
};

// The record as it is stored (JSON, UTF-8).
std::string RecordJson(const DocumentRecord& record);

// `bytes` random bytes from the system's CSPRNG, as lower-case hex; empty when it fails.
std::string RandomHex(std::size_t bytes);

}  // namespace qbpeer
