#include "service/SubmitOps.h"

#include "qbwin/text.h"
#include "service/EscapeXmlText.h"
#include "service/SoapEnvelope.h"
#include "service/StepCaptions.h"
#include "service/Template.h"
#include "settings/Config.h"

using namespace qbwin;

namespace {

std::string Attribute(const char* name, const std::string& value)
{
    return text::Format(" %s=\"%s\"", name, EscapeXmlAttribute(value).c_str());
}

// The escaping keeps line breaks as they are, which a parser reads as spaces inside an
// attribute: they go as references, so names and values keep them.
std::string ParameterText(std::string text)
{
    EscapeXmlText(text);
    std::string out;
    for (const char c : text) {
        if (c == '\n')
            out += "&#10;";
        else if (c == '\r')
            out += "&#13;";
        else
            out += c;
    }
    return out;
}

std::string ParameterLine(const CTemplateParam& param)
{
    return text::Format("<Parameter Name=\"%s\" Value=\"%s\" />\n", ParameterText(param.Name).c_str(),
                        ParameterText(param.Value).c_str());
}

}  // namespace

OpSendDoc::OpSendDoc(std::string_view url) : CWebSvrOp(url)
{
    m_strOpName = "OpSendDoc";
    m_Captions = {kPreparing, kConnecting, "Submiting Item", kReceiving, kConfirming, "Item Submitted"};
    m_strBodyPath = "/s:Envelope/s:Body";
    m_strFaultElement = "s:Fault";
}

OpSendDoc::~OpSendDoc() = default;

void OpSendDoc::AddBodyPart(const VARIANT* object, std::string_view fileName, std::string_view label)
{
    m_BodyParts.push_back(std::make_unique<CBodyPart>(object, 0, fileName, label));
}

void OpSendDoc::FreeBodyParts()
{
    m_BodyParts.clear();
}

void OpSendDoc::FreeRecips()
{
    m_Recips.clear();
}

CBodyPart* OpSendDoc::FindDocumentPart()
{
    for (const auto& part : m_BodyParts)
        if (part->m_strLabel != kMessageBodyLabel)
            return part.get();
    return nullptr;
}

bool OpSendDoc::Write(File& upload, const std::string& text)
{
    if (WriteRequest(text.c_str(), &upload) == S_OK)
        return true;
    m_hrStatus = E_FAIL;
    return false;
}

int OpSendDoc::BuildRequest()
{
    File* upload = CreateUploadFile();
    if (!upload)
        return 0;
    if (!Write(*upload, SoapEnvelopeHead(false)))
        return 0;
    CBodyPart* document = FindDocumentPart();
    const bool written = document ? WriteSubmitWithFile(*upload, *document) : WriteSubmit(*upload);
    if (!written || !Write(*upload, SoapEnvelopeTail()))
        return 0;
    if (upload->Close() != ERROR_SUCCESS) {
        m_hrStatus = E_FAIL;
        return 0;
    }
    return 1;
}

bool OpSendDoc::BeginDocument(File& upload, const char* method, const char* documentElement)
{
    CConfig().GetServiceUrl(m_strUrl, kSubmitPath);
    m_strMethod = method;
    m_strSoapAction = ServiceNamespace("Submit") + "/ISubmitService/" + method;
    return Write(upload, text::Format("<%s xmlns=\"%s\">", method, ServiceNamespace("Submit").c_str())) &&
           Write(upload, "<Documents>\n") &&
           Write(upload, text::Format("<%s ContextIdentifier=\"%s\">\n", documentElement,
                                      EscapeXmlAttribute(m_Submit.ContextIdentifier).c_str()));
}

bool OpSendDoc::EndDocument(File& upload, const char* documentElement)
{
    return Write(upload, text::Format("</%s></Documents></%s>", documentElement, m_strMethod.c_str()));
}

bool OpSendDoc::WriteSubmitWithFile(File& upload, CBodyPart& document)
{
    return BeginDocument(upload, "SubmitWithFile", "FileDocument") && WriteMetadata(upload) == S_OK &&
           WriteTemplate(upload) == S_OK && WriteUnderlyingFile(upload, document) == S_OK &&
           EndDocument(upload, "FileDocument");
}

bool OpSendDoc::WriteSubmit(File& upload)
{
    return BeginDocument(upload, "Submit", "Document") && WriteMetadata(upload) == S_OK &&
           WriteTemplate(upload) == S_OK && EndDocument(upload, "Document");
}

HRESULT OpSendDoc::WriteMetadata(File& upload)
{
    std::string metadata = "<Metadata";
    const std::pair<const char*, const std::string*> fields[] = {
        {"UserName", &m_Submit.UserName},         {"DocumentName", &m_Submit.DocumentName},
        {"OrderNumber", &m_Submit.OrderNumber},   {"ExpirationDate", &m_Submit.ExpirationDate},
        {"Password", &m_Submit.Password},
    };
    for (const auto& [name, value] : fields)
        if (!value->empty())
            metadata += Attribute(name, *value);
    metadata += "></Metadata>";
    return Write(upload, metadata) ? S_OK : E_FAIL;
}

HRESULT OpSendDoc::WriteTemplate(File& upload)
{
    const CTemplate* tmpl = m_Submit.Template;
    if (!tmpl)
        return E_INVALIDARG;
    std::string part = text::Format("<Template Id=\"%s\">\n<Parameters>", EscapeXmlAttribute(tmpl->Id).c_str());
    for (int i = 0; i < tmpl->ParamCount && i < CTemplate::kMaxParams; ++i)
        part += ParameterLine(tmpl->Params[static_cast<std::size_t>(i)]);
    part += "</Parameters></Template>";
    return Write(upload, part) ? S_OK : E_FAIL;
}

HRESULT OpSendDoc::WriteUnderlyingFile(File& upload, CBodyPart& document)
{
    document.m_strExtension = text::ToUpper(document.m_strExtension);
    if (!Write(upload, text::Format("<UnderlyingFile FileType=\"%s\">\n",
                                    EscapeXmlAttribute(document.m_strExtension).c_str())) ||
        !Write(upload, "<Data>"))
        return E_FAIL;
    if (!document.WriteBase64(upload)) {
        m_hrStatus = E_FAIL;
        return E_FAIL;
    }
    return Write(upload, "</Data></UnderlyingFile>") ? S_OK : E_FAIL;
}

int OpSendDoc::ParseResponse()
{
    CXMLDoc& doc = *m_pResponseDoc;
    const char* result = m_strMethod == "SubmitWithFile" ? "SubmitWithFileResult" : "DocumentResults";
    if (!SelectLevels({text::Format("%sResponse", m_strMethod.c_str()).c_str(), result}))
        return 0;
    // A response without results counts as accepted; with several, the last values read stay.
    ForEachElement("DocumentResult", [&] {
        const xml::Node item = doc.CurrentNode();
        if (SelectNode("Exceptions", doc) == S_OK) {
            CollectExceptions(doc);
            m_hrStatus = E_FAIL;
            return false;
        }
        GetAttribute(&item, doc, "Id", m_strDocumentId);
        GetAttribute(&item, doc, "AuthToken", m_strAuthToken);
        return true;
    });
    return m_hrStatus == S_OK;
}

void OpSendDoc::CollectExceptions(CXMLDoc& doc)
{
    m_strError = kDocumentExceptionsText;
    bool first = true;
    ForEachElement("DocumentException", [&] {
        std::string text;
        if (doc.GetText(text) == S_OK && !text.empty())
            m_strError += (first ? "" : ", ") + text;
        first = false;
        return true;
    });
}
