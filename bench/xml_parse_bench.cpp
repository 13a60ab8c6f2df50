// Parsing a large service response and reading items from it, as a template listing does.
#include <benchmark/benchmark.h>

#include <string>

#include "xml/ParseXml.h"
#include "xml/XmlDoc.h"

using namespace qbwin;

namespace {

struct Parser : CParseXML {};

// About 1 MB: a template listing with a few thousand items.
const std::string& Response()
{
    static const std::string text = [] {
        std::string body;
        for (int i = 0; body.size() < (1u << 20); ++i) {
            body += "<TemplateItem Id=\"T-" + std::to_string(i) + "\" Name=\"Template &amp; number " + std::to_string(i) +
                    "\" Description=\"Caf&#233; lease agreement with deposit\" Tag=\"lease\" "
                    "CreationDate=\"2011-03-04T10:00:00\" Accessibility=\"Public\" Owner=\"ops\"/>\n";
        }
        return "<?xml version=\"1.0\" encoding=\"utf-8\"?><s:Envelope xmlns:s=\"urn:env\"><s:Body>"
               "<ListTemplatesResponse xmlns=\"urn:svc\"><TemplateListQueryResult><Templates>\n" +
               body + "</Templates></TemplateListQueryResult></ListTemplatesResponse></s:Body></s:Envelope>";
    }();
    return text;
}

void BM_LoadResponse(benchmark::State& state)
{
    for (auto _ : state) {
        CXMLDoc doc;
        benchmark::DoNotOptimize(doc.LoadXml(Response()));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Response().size()));
}
BENCHMARK(BM_LoadResponse)->Unit(benchmark::kMillisecond);

void BM_LoadAndSelect100Items(benchmark::State& state)
{
    Parser parser;
    for (auto _ : state) {
        CXMLDoc doc;
        doc.LoadXml(Response());
        for (const char* level : {"/s:Envelope/s:Body", "ListTemplatesResponse", "TemplateListQueryResult", "Templates"})
            parser.SelectNode(level, doc);
        doc.SelectElements("TemplateItem");
        std::string id, name;
        for (LONG i = 0; i < 100; ++i) {
            doc.SelectItem(i);
            parser.GetAttribute(nullptr, doc, "Id", id);
            parser.GetAttribute(nullptr, doc, "Name", name);
        }
        benchmark::DoNotOptimize(id);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Response().size()));
}
BENCHMARK(BM_LoadAndSelect100Items)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
