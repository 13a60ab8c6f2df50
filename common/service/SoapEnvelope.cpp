#include "service/SoapEnvelope.h"

std::string SoapEnvelopeHead(bool xsdOnOwnLine)
{
    std::string head =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\">\n"
        "<s:Body xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"";
    head += xsdOnOwnLine ? '\n' : ' ';
    head += "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">\n";
    return head;
}

std::string SoapEnvelopeTail()
{
    return "</s:Body>\n</s:Envelope>";
}

std::string ServiceNamespace(std::string_view path)
{
    return "https://" QB_SOAP_NAMESPACE_HOST "/Services/Ledgerquick/" + std::string(path);
}

std::string SoapRequest(std::string_view method, std::string_view query, bool xsdOnOwnLine)
{
    const std::string name(method);
    return SoapEnvelopeHead(xsdOnOwnLine) + "<" + name + " xmlns=\"" + ServiceNamespace(method) + "\">\n" +
           std::string(query) + "\n</" + name + ">\n" + SoapEnvelopeTail();
}
