// The submission of one document: a SubmitWithFile request (template, parameter values and the
// first accepted attachment as Base64) or, without an attachment, a Submit request. The request
// is streamed into the upload file, never built in memory.
#pragma once

#include <list>
#include <memory>
#include <string>
#include <string_view>

#include "service/BodyPart.h"
#include "service/Recip.h"
#include "service/SubmitInfo.h"
#include "service/WebSvrOp.h"

inline constexpr std::string_view kSubmitPath = "Documents/Services/Ledgerquick/v2/Ledgerquick.svc/Submit/text";
inline constexpr const char* kDocumentExceptionsText = "One or more document exceptions has occurred: ";

class OpSendDoc : public CWebSvrOp {
public:
    explicit OpSendDoc(std::string_view url);
    ~OpSendDoc() override;

    int ParseResponse() override;
    int BuildRequest() override;

    void AddBodyPart(const qbwin::VARIANT* object, std::string_view fileName, std::string_view label);
    void FreeBodyParts();
    void FreeRecips();
    // The first part that is not the message body: the one document uploaded.
    CBodyPart* FindDocumentPart();

    bool WriteSubmitWithFile(qbwin::File& upload, CBodyPart& document);
    bool WriteSubmit(qbwin::File& upload);
    qbwin::HRESULT WriteMetadata(qbwin::File& upload);
    qbwin::HRESULT WriteTemplate(qbwin::File& upload);
    qbwin::HRESULT WriteUnderlyingFile(qbwin::File& upload, CBodyPart& document);

    std::string m_strMethod;
    CSubmitInfo m_Submit;
    std::list<std::unique_ptr<CBodyPart>> m_BodyParts;
    std::list<std::unique_ptr<CRecip>> m_Recips;
    std::string m_strSubject;
    std::string m_strDocumentId;
    std::string m_strAuthToken;

private:
    // Writes text to the upload file; false (and E_FAIL kept for BuildRequest) when it fails.
    bool Write(qbwin::File& upload, const std::string& text);
    bool BeginDocument(qbwin::File& upload, const char* method, const char* documentElement);
    bool EndDocument(qbwin::File& upload, const char* documentElement);
    void CollectExceptions(CXMLDoc& doc);
};
