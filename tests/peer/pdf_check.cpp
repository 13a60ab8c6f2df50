#include "pdf_check.h"

#include <cstdlib>

namespace peertest {

namespace {

std::string NumberAfter(const std::string& text, std::size_t at)
{
    std::size_t end = at;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9')
        ++end;
    return text.substr(at, end - at);
}

// Reads object `number` at `offset`; a problem text, or empty.
std::string ReadObject(const std::string& pdf, int number, std::size_t offset, PdfLayout& layout)
{
    const std::string head = std::to_string(number) + " 0 obj\n";
    if (pdf.compare(offset, head.size(), head) != 0)
        return "the entry of object " + std::to_string(number) + " points at no such object";
    const std::size_t body = offset + head.size();
    const std::size_t streamAt = pdf.find(">>\nstream\n", body);
    const std::size_t endobj = pdf.find("endobj", body);
    if (endobj == std::string::npos)
        return "object " + std::to_string(number) + " has no endobj";
    if (streamAt != std::string::npos && streamAt < endobj) {
        const std::size_t lengthAt = pdf.rfind("/Length ", streamAt);
        if (lengthAt == std::string::npos || lengthAt < body)
            return "stream " + std::to_string(number) + " has no /Length";
        const std::size_t length = std::strtoull(NumberAfter(pdf, lengthAt + 8).c_str(), nullptr, 10);
        const std::size_t data = streamAt + 10;
        if (pdf.compare(data + length, 18, "\nendstream\nendobj\n") != 0)
            return "stream " + std::to_string(number) + " does not end where its /Length says";
        layout.streams[number] = pdf.substr(data, length);
        layout.objects[number] = pdf.substr(offset, data - offset);
        return {};
    }
    layout.objects[number] = pdf.substr(offset, endobj - offset);
    return {};
}

}  // namespace

PdfLayout ReadPdf(const std::string& pdf)
{
    PdfLayout layout;
    const auto fail = [&](std::string problem) {
        layout.problem = std::move(problem);
        return layout;
    };
    if (!pdf.starts_with("%PDF-1."))
        return fail("no %PDF- header");
    if (!pdf.ends_with("%%EOF\n"))
        return fail("no %%EOF at the end");
    const std::size_t startxref = pdf.rfind("startxref\n");
    if (startxref == std::string::npos)
        return fail("no startxref");
    const std::size_t xref = std::strtoull(NumberAfter(pdf, startxref + 10).c_str(), nullptr, 10);
    if (pdf.compare(xref, 7, "xref\n0 ") != 0)
        return fail("startxref does not point at the xref table");
    const std::string count = NumberAfter(pdf, xref + 7);
    const int size = std::atoi(count.c_str());
    std::size_t entry = xref + 7 + count.size() + 1;
    if (size < 2 || pdf.compare(entry, 20, "0000000000 65535 f \n") != 0)
        return fail("the xref table does not start with the free entry");
    for (int number = 1; number < size; ++number) {
        entry += 20;
        if (pdf.compare(entry + 10, 10, " 00000 n \n") != 0)
            return fail("xref entry " + std::to_string(number) + " is not 20 bytes in use");
        const std::size_t offset = std::strtoull(pdf.substr(entry, 10).c_str(), nullptr, 10);
        if (std::string problem = ReadObject(pdf, number, offset, layout); !problem.empty())
            return fail(problem);
    }
    const std::size_t trailer = entry + 20;
    if (pdf.compare(trailer, 8, "trailer\n") != 0)
        return fail("no trailer after the xref table");
    layout.trailer = pdf.substr(trailer, startxref - trailer);
    if (layout.trailer.find("/Size " + count + " ") == std::string::npos ||
        layout.trailer.find("/Root 1 0 R") == std::string::npos)
        return fail("the trailer does not give /Size and /Root");
    return layout;
}

}  // namespace peertest
