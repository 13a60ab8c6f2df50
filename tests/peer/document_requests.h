// Submit, SubmitWithFile and CheckStatus requests written byte for byte as the client writes
// them, and what the tests read back from the answers.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "sandbox_fixture.h"

namespace peertest {

inline const Endpoint kSubmit = {"Submit", "Documents", "ISubmitService"};
inline const Endpoint kSubmitWithFile = {"SubmitWithFile", "Documents", "ISubmitService"};
inline const Endpoint kCheckStatus = {"CheckStatus", "DocumentStatusChecks", "ICheckStatusService"};

inline const std::string kSubmitPath = "/Documents/Services/Ledgerquick/v2/Ledgerquick.svc/Submit/text";
inline const std::string kCheckStatusPath = "/Documents/Services/Ledgerquick/v2/Ledgerquick.svc/CheckStatus/text";

std::string SubmitNamespace();
std::string SubmitAction(const Endpoint& e);   // quoted
std::string CheckStatusAction();

// 64 characters for each 48 bytes, every line ended by a line feed.
std::string Base64Lines(const std::string& bytes);

struct Submission {
    std::string context = kContext;
    std::string user = kUser;                // escaped for an attribute when written
    std::string documentName = "Lease";      // written as it stands (may hold references)
    std::string expirationDate;              // "YYYY-MM-DD", left out when empty
    std::string templateId = "T-1";
    std::vector<std::pair<std::string, std::string>> parameters = {
        {"Tenant", "Ann"}, {"Term", "1 year"}, {"Note", ""}};   // written as they stand
    std::string fileType = "PDF";
    std::string data;                        // the Base64 text between <Data> and </Data>
};

std::string SubmitWithFileRequest(const Submission& s);
std::string SubmitRequest(const Submission& s);
std::string CheckStatusRequest(const std::string& id, const std::string& token, const std::string& context = kContext);

struct DocumentAnswer {
    int status = 0;
    std::string id;
    std::string token;
    std::vector<std::string> exceptions;
    std::string fault;                       // faultstring, or "<no fault>"
    std::string body;
};

DocumentAnswer ParseSubmitAnswer(const httplib::Result& result, const Endpoint& e);
// The StatusType of the first result, or "<none>".
std::string StatusOf(const httplib::Result& result);

}  // namespace peertest
