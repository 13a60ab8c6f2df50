#include "host/store/mime.h"

#include <array>

#include "host/store/dates.h"
#include "host/store/file_io.h"
#include "qbwin/text.h"

namespace qbhost {

using qbwin::FAILED;
using qbwin::SUCCEEDED;

namespace {

std::string Base64Lines(std::string_view bytes)
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t column = 0;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t group = 0;
        for (std::size_t k = 0; k < 3; ++k)
            group = group << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
        for (std::size_t k = 0; k < 4; ++k)
            out += k <= n ? kAlphabet[group >> (18 - 6 * k) & 0x3F] : '=';
        if ((column += 4) == 76) {
            out += "\r\n";
            column = 0;
        }
    }
    if (column)
        out += "\r\n";
    return out;
}

bool IsPlainAscii(std::string_view text)
{
    for (const unsigned char c : text) {
        if (c >= 0x80 || c == '\r' || c == '\n')
            return false;
    }
    return true;
}

// A header value, encoded when it is not plain ASCII (RFC 2047).
std::string HeaderText(std::string_view text)
{
    if (IsPlainAscii(text))
        return std::string(text);
    std::string encoded = Base64Lines(text);
    std::erase(encoded, '\r');
    std::erase(encoded, '\n');
    return "=?UTF-8?B?" + encoded + "?=";
}

std::string Quoted(std::string_view text)
{
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string ContentTypeOf(std::string_view fileName)
{
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kTypes{{
        {".pdf", "application/pdf"},
        {".doc", "application/msword"},
        {".docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {".txt", "text/plain"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".gif", "image/gif"},
        {".msg", "message/rfc822"},
        {".xml", "application/xml"},
    }};
    for (const auto& [extension, type] : kTypes) {
        if (qbwin::text::EndsWithNoCase(fileName, extension))
            return std::string(type);
    }
    return "application/octet-stream";
}

std::string Field(const ItemRecord& item, const char* name)
{
    const auto it = item.properties.find(name);
    std::string out;
    if (it != item.properties.end())
        it->second.ToText(out);
    return out;
}

std::string AddressList(const ItemRecord& item, qbwin::LONG type)
{
    std::string out;
    for (const RecipientRecord& r : item.recipients) {
        if (r.type != type)
            continue;
        out += out.empty() ? "" : ", ";
        out += r.entry.address.empty() ? HeaderText(r.name) : Quoted(r.name) + " <" + r.entry.address + ">";
    }
    return out;
}

std::string DateHeader(std::time_t now)
{
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[64];
    std::strftime(buffer, sizeof buffer, "%a, %d %b %Y %H:%M:%S %z", &local);
    return buffer;
}

// LF or CRLF line ends in a body become CRLF.
std::string CrLf(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            out += '\r';
        out += text[i];
    }
    return out;
}

}  // namespace

qbwin::HRESULT ItemAsMime(const ItemRecord& item, const MailStore& store, std::time_t now, std::string& out)
{
    const std::string boundary = "=_qbhost_" + qbwin::text::Format("%08lx", static_cast<unsigned long>(now));
    std::string m;
    if (const std::string sender = Field(item, "SenderName"); !sender.empty())
        m += "From: " + Quoted(sender) + " <" + Field(item, "SenderEmailAddress") + ">\r\n";
    for (const auto& [header, type] : {std::pair{"To", kTo}, std::pair{"Cc", kCc}, std::pair{"Bcc", kBcc}}) {
        if (const std::string list = AddressList(item, type); !list.empty())
            m += std::string(header) + ": " + list + "\r\n";
    }
    m += "Subject: " + HeaderText(Field(item, "Subject")) + "\r\n";
    m += "Date: " + DateHeader(now) + "\r\n";
    m += "X-Message-Class: " + Field(item, "MessageClass") + "\r\n";
    m += "MIME-Version: 1.0\r\n";
    m += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    m += "--" + boundary + "\r\n";
    m += "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n";
    m += CrLf(Field(item, "Body")) + "\r\n";
    for (const AttachmentRecord& a : item.attachments) {
        std::string bytes;
        if (const qbwin::HRESULT hr = ReadWholeFile(store.PathOf(a), bytes); FAILED(hr))
            return hr;
        const std::string name = HeaderText(a.displayName.empty() ? a.fileName : a.displayName);
        m += "--" + boundary + "\r\n";
        m += "Content-Type: " + ContentTypeOf(a.fileName) + "; name=" + Quoted(name) + "\r\n";
        m += "Content-Disposition: attachment; filename=" + Quoted(name) + "\r\n";
        m += "Content-Transfer-Encoding: base64\r\n\r\n";
        m += Base64Lines(bytes);
    }
    m += "--" + boundary + "--\r\n";
    out = std::move(m);
    return qbwin::S_OK;
}

}  // namespace qbhost
