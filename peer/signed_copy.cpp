#include "peer/signed_copy.h"

#include <cstdio>
#include <vector>

namespace qbpeer {

namespace {

// A PDF literal string: ASCII only, its delimiters escaped.
std::string PdfText(const std::string& text)
{
    std::string out = "(";
    for (const char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '(' || c == ')' || c == '\\')
            out += '\\';
        out += (u < 0x20 || u >= 0x7F) ? '?' : c;
    }
    return out + ")";
}

std::string PageContent(const DocumentRecord& record)
{
    const std::vector<std::string> lines = {
        "Signed copy from the Quillbrook sandbox",
        "Document: " + record.documentName,
        "Id: " + record.id,
        "Submitted: " + record.submitted,
        "Status: " + record.status,
    };
    std::string content = "BT /F1 12 Tf 72 720 Td 16 TL\n";
    for (const std::string& line : lines)
        content += PdfText(line) + " Tj T*\n";
    return content + "ET\n";
}

std::string Stream(const std::string& content)
{
    return "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream";
}

}  // namespace

std::string SignatureTail(const DocumentRecord& record)
{
    // Object numbers far above those of any ordinary document.
    const std::string content = PageContent(record);
    return "\n%QuillbrookSandboxSignature " + record.id + "\n"
           "900001 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>\nendobj\n"
           "900002 0 obj\n" + Stream(content) + "\nendobj\n"
           "900003 0 obj\n<< /Type /Page /MediaBox [0 0 612 792] /Resources << /Font << /F1 900001 0 R >> >> "
           "/Contents 900002 0 R >>\nendobj\n%%EOF\n";
}

std::string SignaturePdf(const DocumentRecord& record)
{
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> >> "
        "/Contents 5 0 R >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        Stream(PageContent(record)),
    };
    std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const std::size_t offset : offsets) {
        char entry[24];
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        pdf += entry;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

}  // namespace qbpeer
