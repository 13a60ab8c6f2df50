#include "SendNotice.h"

#include "AddinModule.h"
#include "Receipt.h"
#include "SendCollector.h"
#include "gateway/GwInfo.h"
#include "qbwin/bstr.h"
#include "service/EscapeXmlText.h"
#include "xml/ExtractXmlElement.h"

using namespace qbwin;

namespace {

void AppendElement(std::string& out, std::string_view name, std::string_view value)
{
    out.append("<").append(name).append(">");
    out += EscapeXmlAttribute(value);
    out.append("</").append(name).append(">");
}

const char* ModeOf(std::int32_t kind)
{
    switch (kind) {
    case CRecip::Cc:
        return "Cc:";
    case CRecip::Bcc:
        return "Bcc:";
    default:
        return "To:";
    }
}

// The next entry of the list: the text before the first TAB, the rest after it; none when the
// list holds no TAB. Text after the last TAB is never an entry.
bool CutEntry(std::string_view& rest, std::string_view& entry)
{
    const std::size_t tab = rest.find('\t');
    if (tab == std::string_view::npos)
        return false;
    entry = rest.substr(0, tab);
    rest.remove_prefix(tab + 1);
    return true;
}

// One gateway told; its result text, or nothing.
std::string TellGateway(std::string_view clsid, const std::string& notice)
{
    CGwInfo gateway;
    gateway.m_strCLSID = clsid;
    gateway.Load();
    if (!gateway.m_pGateway)
        return {};
    Bstr text(notice);
    Bstr reply;
    if (gateway.m_pGateway->SendDocs(text.Get(), reply.Put()) != S_OK)
        return {};
    std::string result;
    ExtractXmlElement(reply.Utf8(), "result", result);
    return result;
}

}  // namespace

void BuildSendDocsXml(std::string& out, const OpSendDoc& op)
{
    CReceiptAtom status;
    status.m_strDocumentId = op.m_strDocumentId;
    status.m_strToken = op.m_strAuthToken;
    std::string url;
    status.GetStatusUrl(url);

    out = "<senddocs>";
    AppendElement(out, "statusURL", url);
    AppendElement(out, "subject", op.m_strSubject);
    AppendElement(out, "activitySubject", kActivitySubject);
    out += "<recipients>";
    for (const auto& recip : op.m_Recips) {
        out += "<recip>";
        AppendElement(out, "name", recip->Identity.FullName);
        AppendElement(out, "email", recip->Identity.EmailAddress);
        AppendElement(out, "mode", ModeOf(recip->RecipKind));
        out += "</recip>";
    }
    out += "</recipients><documents>";
    const std::string bodyLabel = LoadAddinString(IDS_MESSAGE_BODY);
    for (const auto& part : op.m_BodyParts) {
        if (part->m_strLabel == bodyLabel)
            continue;
        out += "<doc>";
        AppendElement(out, "name", part->m_strFileName);
        out += "</doc>";
    }
    out += "</documents></senddocs>";
}

std::string TellGateways(std::string_view gateways, const OpSendDoc& op)
{
    std::string notice;
    std::string results;
    std::string_view rest = gateways;
    std::string_view entry;
    if (!CutEntry(rest, entry))
        return results;
    while (!entry.empty()) {
        if (notice.empty())
            BuildSendDocsXml(notice, op);
        results += TellGateway(entry, notice);
        rest.remove_prefix(std::min(rest.find_first_not_of('\t'), rest.size()));
        if (!CutEntry(rest, entry))
            break;
    }
    return results;
}
