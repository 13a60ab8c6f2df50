// The state of a submitted document (CheckStatus) and its signed copy (a plain GET of the PDF).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "service/Credentials.h"
#include "service/WebSvrOp.h"

inline constexpr std::string_view kCheckStatusPath = "Documents/Services/Ledgerquick/v2/Ledgerquick.svc/CheckStatus/text";
inline constexpr std::string_view kSignedCopyPath = "documents/RetrievePdf.aspx?i=%s&a=%s";

class CEnvStat {
public:
    virtual ~CEnvStat() = default;

    std::int32_t PercentComplete = 0;  // 100 exactly when the status is "Completed"
    std::string StatusText = "Unknown";
};

class OpReqStat : public CWebSvrOp {
public:
    explicit OpReqStat(std::string_view url);

    int ParseResponse() override;
    int BuildRequest() override;

    CCredentials m_Credentials;
    std::string m_strDocumentId;
    std::string m_strAuthToken;
    CEnvStat m_Status;
};

class OpReqPDF : public CWebSvrOp {
public:
    explicit OpReqPDF(std::string_view url);

    // The signed copy counts only when the service answered 200 with a body; anything else
    // fails and the file is not kept.
    int ParseResponse() override;
    int BuildRequest() override;

    CCredentials m_Credentials;
    std::string m_strDocumentId;
    std::string m_strAuthToken;
};

// The signed-copy URL: the two "%s" of the service URL built for kSignedCopyPath replaced,
// in order, by the identifier and the token, percent-encoded. Nothing else of the URL (which
// holds the Host setting) is taken as a format.
std::string FormatSignedCopyUrl(std::string_view urlWithPlaceholders, std::string_view documentId,
                                std::string_view authToken);
