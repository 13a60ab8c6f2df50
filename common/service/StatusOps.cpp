#include "service/StatusOps.h"

#include "qbwin/files.h"
#include "qbwin/text.h"
#include "service/SoapEnvelope.h"
#include "service/StepCaptions.h"

using namespace qbwin;

namespace {

// RFC 3986 unreserved characters stay; every other byte is written as %XX.
std::string PercentEncode(std::string_view text)
{
    static const char* const kHex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

}  // namespace

OpReqStat::OpReqStat(std::string_view url) : CWebSvrOp(url)
{
    m_strOpName = "OpReqStat";
    m_Captions = {kPreparing, kConnecting, "Requesting Status", kReceiving, kConfirming, "Status Received"};
    m_strSoapAction = ServiceNamespace("CheckStatus") + "/ICheckStatusService/CheckStatus";
    m_strBodyPath = "/s:Envelope/s:Body";
    m_strFaultElement = "s:Fault";
}

int OpReqStat::BuildRequest()
{
    // The identifier and token come from the receipt, which anyone may edit: escaped like
    // every other attribute.
    const std::string query = text::Format(
        "<DocumentStatusChecks>\n<DocumentStatusCheck ContextIdentifier=\"%s\" Id=\"%s\" AuthToken=\"%s\" />\n"
        "</DocumentStatusChecks>",
        EscapeXmlAttribute(m_Credentials.ContextIdentifier).c_str(), EscapeXmlAttribute(m_strDocumentId).c_str(),
        EscapeXmlAttribute(m_strAuthToken).c_str());
    m_strRequest = SoapRequest("CheckStatus", query, false);
    return 1;
}

int OpReqStat::ParseResponse()
{
    if (!SelectLevels({"CheckStatusResponse", "DocumentStatusCheckResults"}))
        return 0;
    // With several results the last one decides; one whose text cannot be read ends the walk.
    ForEachElement("DocumentStatusCheckResult", [&] {
        if (FAILED(GetAttribute(nullptr, *m_pResponseDoc, "StatusType", m_Status.StatusText)))
            return false;
        m_Status.PercentComplete = m_Status.StatusText == "Completed" ? 100 : 0;
        return true;
    });
    return m_hrStatus == S_OK;
}

OpReqPDF::OpReqPDF(std::string_view url) : CWebSvrOp(url)
{
    m_strOpName = "OpReqPDF";
    m_Captions = {kPreparing, "Connecting to Quillbrook", "Requesting Document", kReceiving, kConfirming,
                  "Document Received"};
    m_strBodyPath = "Body";
    m_strAcceptType = "application/pdf";
}

int OpReqPDF::BuildRequest()
{
    if (!SetResponseFile("Signed Copy %s.pdf"))
        return 0;
    m_strRequest = "\n\n";
    m_strVerb = "GET";
    m_strSoapAction.clear();
    return 1;
}

int OpReqPDF::ParseResponse()
{
    if (m_nHttpStatus == 200 && m_nBytesReceived > 0) {
        m_hrStatus = S_OK;
        return 1;
    }
    m_hrStatus = m_nHttpStatus == 200 ? E_FAIL : kStatusHttpRefused;
    DeleteFile(m_strResponseFile);
    return 0;
}

std::string FormatSignedCopyUrl(std::string_view url, std::string_view documentId, std::string_view authToken)
{
    std::string out;
    const std::string_view values[] = {documentId, authToken};
    std::size_t next = 0;
    for (std::size_t i = 0; i < url.size(); ++i) {
        if (next < 2 && url.compare(i, 2, "%s") == 0) {
            out += PercentEncode(values[next++]);
            ++i;
        } else {
            out += url[i];
        }
    }
    return out;
}
