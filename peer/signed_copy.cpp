#include "peer/signed_copy.h"

#include <cstdio>
#include <vector>

namespace qbpeer {

namespace {

// The next code point of UTF-8 text; a byte that starts no well-formed sequence stands alone
// as U+FFFD.
char32_t NextCodePoint(const std::string& text, std::size_t& at)
{
    const unsigned char lead = static_cast<unsigned char>(text[at++]);
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 1)
        return lead;
    if (length == 0 || at + length - 1 > text.size())
        return 0xFFFD;
    char32_t c = lead & (0x7F >> length);
    for (std::size_t i = 0; i + 1 < length; ++i) {
        const unsigned char next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80)
            return 0xFFFD;
        c = (c << 6) | (next & 0x3F);
    }
    at += length - 1;
    return c;
}

// A PDF literal string in the font's WinAnsi encoding: ASCII and Latin-1 letters as they are
// (the latter as octal escapes), anything else as "?".
std::string PdfText(const std::string& text)
{
    std::string out = "(";
    for (std::size_t at = 0; at < text.size();) {
        const char32_t c = NextCodePoint(text, at);
        if (c == '(' || c == ')' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else if (c >= 0xA0 && c <= 0xFF) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\%03o", static_cast<unsigned>(c));
            out += escaped;
        } else {
            out += '?';
        }
    }
    return out + ")";
}

// The line end before "endstream" is not part of the data.
std::string Stream(const std::string& content)
{
    return "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream";
}

std::string AttachmentName(const DocumentRecord& record)
{
    std::string extension;
    for (const char c : record.fileType)
        extension += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    const std::string name = record.documentName.empty() ? "document" : record.documentName;
    return extension.empty() ? name : name + "." + extension;
}

std::string PageContent(const DocumentRecord& record, bool attached)
{
    std::vector<std::string> lines = {
        "Signed copy from the Quillbrook sandbox",
        "",
        "Document: " + record.documentName,
        "Id: " + record.id,
        "Status: " + record.status,
        "Submitted: " + record.submitted,
    };
    if (!record.signedAt.empty())
        lines.push_back("Signed: " + record.signedAt);
    lines.push_back("");
    lines.push_back(record.signers.empty() ? "Signers: none named" : "Signers:");
    for (const Signer& signer : record.signers) {
        std::string line = "    " + signer.role + ": " + signer.name;
        if (!signer.email.empty())
            line += (signer.name.empty() ? "<" : " <") + signer.email + ">";
        lines.push_back(line);
    }
    if (attached) {
        lines.push_back("");
        lines.push_back("The document as submitted is attached: " + AttachmentName(record));
    }
    std::string content = "BT /F1 12 Tf 72 720 Td 16 TL\n";
    for (const std::string& line : lines)
        content += PdfText(line) + " Tj T*\n";
    return content + "ET\n";
}

std::string XrefEntry(std::uint64_t offset)
{
    char entry[24];
    std::snprintf(entry, sizeof entry, "%010llu 00000 n \n", static_cast<unsigned long long>(offset));
    return entry;
}

}  // namespace

SignedCopyParts SignedCopyPdf(const DocumentRecord& record, std::optional<std::uint64_t> attachedSize)
{
    const bool attached = attachedSize.has_value();
    const std::string name = PdfText(AttachmentName(record));
    std::vector<std::string> objects = {
        attached ? "<< /Type /Catalog /Pages 2 0 R /PageMode /UseAttachments /Names << /EmbeddedFiles << /Names [" +
                       name + " 6 0 R] >> >> >>"
                 : "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> >> "
        "/Contents 5 0 R >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        Stream(PageContent(record, attached)),
    };
    if (attached)
        objects.push_back("<< /Type /Filespec /F " + name + " /UF " + name +
                          " /Desc (The document as submitted) /EF << /F 7 0 R >> >>");

    SignedCopyParts parts;
    parts.head = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    std::vector<std::uint64_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(parts.head.size());
        parts.head += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    std::uint64_t end = parts.head.size();
    if (attached) {
        // The file is the last object's stream, so head and tail meet around it.
        offsets.push_back(parts.head.size());
        parts.head += std::to_string(objects.size() + 1) + " 0 obj\n<< /Type /EmbeddedFile /Length " +
                      std::to_string(*attachedSize) + " >>\nstream\n";
        parts.tail = "\nendstream\nendobj\n";
        end = parts.head.size() + *attachedSize + parts.tail.size();
    }
    const std::string count = std::to_string(offsets.size() + 1);
    parts.tail += "xref\n0 " + count + "\n0000000000 65535 f \n";
    for (const std::uint64_t offset : offsets)
        parts.tail += XrefEntry(offset);
    parts.tail += "trailer\n<< /Size " + count + " /Root 1 0 R >>\nstartxref\n" + std::to_string(end) + "\n%%EOF\n";
    return parts;
}

}  // namespace qbpeer
