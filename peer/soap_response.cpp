#include "peer/soap_response.h"

#include <sstream>

#include "peer/soap_request.h"

namespace qbpeer {

namespace {

std::string Qualified(const std::string& prefix, std::string_view local)
{
    return prefix + ":" + std::string(local);
}

}  // namespace

SoapWriter::SoapWriter(std::string_view prefix)
    : prefix_(prefix)
{
    pugi::xml_node envelope = document_.append_child(Qualified(prefix_, "Envelope").c_str());
    AddAttribute(envelope, "xmlns:" + prefix_, kSoapEnvelopeNs);
    body_ = envelope.append_child(Qualified(prefix_, "Body").c_str());
}

pugi::xml_node SoapWriter::Payload(std::string_view name, std::string_view ns)
{
    pugi::xml_node payload = body_.append_child(std::string(name).c_str());
    AddAttribute(payload, "xmlns", ns);
    return payload;
}

void SoapWriter::Fault(std::string_view code, std::string_view text)
{
    pugi::xml_node fault = body_.append_child(Qualified(prefix_, "Fault").c_str());
    fault.append_child("faultcode").text().set(std::string(code).c_str());
    pugi::xml_node faultstring = fault.append_child("faultstring");
    AddAttribute(faultstring, "xml:lang", "en-US");
    faultstring.text().set(std::string(text).c_str());
}

std::string SoapWriter::Text() const
{
    std::ostringstream out;
    document_.save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return out.str();
}

std::string FaultEnvelope(std::string_view code, std::string_view text, std::string_view prefix)
{
    SoapWriter writer(prefix);
    writer.Fault(code, text);
    return writer.Text();
}

void AddAttribute(pugi::xml_node element, std::string_view name, std::string_view value)
{
    element.append_attribute(std::string(name).c_str()).set_value(std::string(value).c_str());
}

}  // namespace qbpeer
