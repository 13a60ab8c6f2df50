#include "document_requests.h"

#include <pugixml.hpp>

namespace peertest {

namespace {

const char* const kHead =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\">\n"
    "<s:Body xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">\n";
const char* const kTail = "</s:Body>\n</s:Envelope>";

std::string Document(const Submission& s, const char* element, bool withFile)
{
    std::string text = std::string("<") + element + " ContextIdentifier=\"" + qbpeer::HtmlEscaped(s.context) + "\">\n" +
                       "<Metadata UserName=\"" + qbpeer::HtmlEscaped(s.user) + "\"" +
                       (s.documentName.empty() ? "" : " DocumentName=\"" + s.documentName + "\"") +
                       (s.expirationDate.empty() ? "" : " ExpirationDate=\"" + s.expirationDate + "\"") +
                       "></Metadata><Template Id=\"" + qbpeer::HtmlEscaped(s.templateId) + "\">\n<Parameters>";
    for (const auto& [name, value] : s.parameters)
        text += "<Parameter Name=\"" + name + "\" Value=\"" + value + "\" />\n";
    text += "</Parameters></Template>";
    if (withFile)
        text += "<UnderlyingFile FileType=\"" + s.fileType + "\">\n<Data>" + s.data + "</Data></UnderlyingFile>";
    return text + "</" + element + ">";
}

}  // namespace

std::string SubmitNamespace()
{
    return "https://" + std::string(qbpeer::kNamespaceHost) + "/Services/Ledgerquick/Submit";
}

std::string SubmitAction(const Endpoint& e)
{
    return "\"" + SubmitNamespace() + "/ISubmitService/" + e.method + "\"";
}

std::string CheckStatusAction()
{
    return ActionOf(kCheckStatus);
}

std::string Base64Lines(const std::string& bytes)
{
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t line = 0; line < bytes.size(); line += 48) {
        const std::size_t end = std::min(bytes.size(), line + 48);
        for (std::size_t i = line; i < end; i += 3) {
            const std::size_t n = std::min<std::size_t>(3, end - i);
            std::uint32_t group = 0;
            for (std::size_t k = 0; k < 3; ++k)
                group = group << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
            for (std::size_t k = 0; k < 4; ++k)
                out += k <= n ? digits[group >> (18 - 6 * k) & 63] : '=';
        }
        out += '\n';
    }
    return out;
}

std::string SubmitWithFileRequest(const Submission& s)
{
    return std::string(kHead) + "<SubmitWithFile xmlns=\"" + SubmitNamespace() + "\"><Documents>\n" +
           Document(s, "FileDocument", true) + "</Documents></SubmitWithFile>" + kTail;
}

std::string SubmitRequest(const Submission& s)
{
    return std::string(kHead) + "<Submit xmlns=\"" + SubmitNamespace() + "\"><Documents>\n" +
           Document(s, "Document", false) + "</Documents></Submit>" + kTail;
}

std::string CheckStatusRequest(const std::string& id, const std::string& token, const std::string& context)
{
    return std::string(kHead) + "<CheckStatus xmlns=\"" + NamespaceOf(kCheckStatus) + "\">\n" +
           "<DocumentStatusChecks>\n<DocumentStatusCheck ContextIdentifier=\"" + context + "\" Id=\"" + id +
           "\" AuthToken=\"" + token + "\" />\n</DocumentStatusChecks>\n</CheckStatus>\n" + kTail;
}

DocumentAnswer ParseSubmitAnswer(const httplib::Result& result, const Endpoint& e)
{
    DocumentAnswer answer;
    if (!result)
        return answer;
    answer.status = result->status;
    answer.body = result->body;
    answer.fault = FaultString(result->body);
    pugi::xml_document document;
    if (!document.load_string(result->body.c_str()))
        return answer;
    pugi::xml_node response = document.child("s:Envelope").child("s:Body").child((std::string(e.method) + "Response").c_str());
    if (std::string(e.method) == "SubmitWithFile")
        response = response.child("SubmitWithFileResult");
    for (pugi::xml_node r : response.child("DocumentResults").children("DocumentResult")) {
        answer.id = r.attribute("Id").value();
        answer.token = r.attribute("AuthToken").value();
        for (pugi::xml_node x : r.child("Exceptions").children("DocumentException"))
            answer.exceptions.push_back(x.text().get());
    }
    return answer;
}

std::string StatusOf(const httplib::Result& result)
{
    pugi::xml_document document;
    if (!result || !document.load_string(result->body.c_str()))
        return "<none>";
    const pugi::xml_node r = document.child("s:Envelope").child("s:Body").child("CheckStatusResponse")
                                 .child("DocumentStatusCheckResults").child("DocumentStatusCheckResult");
    return r ? r.attribute("StatusType").value() : "<none>";
}

}  // namespace peertest
