#include "peer/submit_service.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <regex>
#include <vector>

#include "peer/data_scanner.h"
#include "peer/file_util.h"
#include "peer/signers.h"
#include "peer/soap_request.h"
#include "peer/soap_response.h"

namespace qbpeer {

namespace {

constexpr std::size_t kBlock = 64 * 1024;
constexpr std::string_view kServerFault = "s:Server";

// One private file per Data element in the incoming folder; those not taken go with the sink.
class FileSink : public DataSink {
public:
    explicit FileSink(std::string folder) : folder_(std::move(folder)) {}
    ~FileSink() override
    {
        Close();
        for (const std::string& path : paths_) {
            if (!path.empty())
                ::unlink(path.c_str());
        }
    }
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;

    bool Begin(std::size_t, std::string& error) override
    {
        std::string path = folder_ + "/data-XXXXXX";
        fd_ = ::mkostemp(path.data(), O_CLOEXEC);
        if (fd_ < 0) {
            error = "cannot make a file in " + folder_ + ": " + SystemError(errno);
            return false;
        }
        paths_.push_back(std::move(path));
        sizes_.push_back(0);
        return true;
    }
    bool Write(std::string_view bytes, std::string& error) override
    {
        sizes_.back() += bytes.size();
        buffer_.append(bytes);
        return buffer_.size() < kBlock || Flush(error);
    }
    bool End(std::string& error) override
    {
        const bool flushed = Flush(error);
        return Close() && flushed;
    }

    // The file of the n-th element, now the caller's to move or delete.
    std::string Take(std::size_t index) { return std::exchange(paths_[index], std::string()); }
    std::uint64_t Size(std::size_t index) const { return sizes_[index]; }

private:
    bool Flush(std::string& error)
    {
        const bool written = WriteAll(fd_, buffer_);
        buffer_.clear();
        if (!written)
            error = "cannot write " + paths_.back() + ": " + SystemError(errno);
        return written;
    }
    bool Close()
    {
        const bool closed = fd_ < 0 || ::close(fd_) == 0;
        fd_ = -1;
        return closed;
    }

    std::string folder_;
    int fd_ = -1;
    std::string buffer_;
    std::vector<std::string> paths_;
    std::vector<std::uint64_t> sizes_;
};

// Empty on success, else the faultstring.
std::string Scan(const std::string& bodyFile, DataScanner& scanner)
{
    const int fd = ::open(bodyFile.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return "The request body cannot be read: " + SystemError(errno) + ".";
    std::string block(kBlock, '\0');
    std::string error;
    for (;;) {
        const ssize_t n = ::read(fd, block.data(), block.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = "The request body cannot be read: " + SystemError(errno) + ".";
            break;
        }
        if (n == 0 ? !scanner.Finish() : !scanner.Feed(std::string_view(block.data(), static_cast<std::size_t>(n))))
            error = scanner.Error();
        if (n == 0 || !error.empty())
            break;
    }
    ::close(fd);
    return error;
}

pugi::xml_node Child(pugi::xml_node parent, std::string_view localName)
{
    for (pugi::xml_node child : parent.children()) {
        if (child.type() == pugi::node_element && LocalName(child.name()) == localName)
            return child;
    }
    return {};
}

const char* Attribute(pugi::xml_node element, const char* name)
{
    const pugi::xml_attribute attribute = element.attribute(name);
    return attribute ? attribute.value() : nullptr;
}

struct SubmittedDocument {
    DocumentRecord record;
    const Account* account = nullptr;
    std::optional<std::size_t> data;   // index of its Data element
};

struct Reading {
    std::vector<SubmittedDocument> documents;
    std::string fault;
};

// What one document element says; a fault text when it lacks a part every request has.
std::string ReadDocument(pugi::xml_node element, const std::vector<pugi::xml_node>& dataNodes, bool withFile,
                         SubmittedDocument& document)
{
    const std::string kind(LocalName(element.name()));
    const char* context = Attribute(element, "ContextIdentifier");
    if (!context)
        return "The " + kind + " has no ContextIdentifier attribute.";
    const pugi::xml_node metadata = Child(element, "Metadata");
    const pugi::xml_node templ = Child(element, "Template");
    if (!metadata || !templ)
        return "The " + kind + " must hold a Metadata and a Template element.";
    const char* user = Attribute(metadata, "UserName");
    const char* templateId = Attribute(templ, "Id");
    if (!user)
        return "The Metadata has no UserName attribute.";
    if (!templateId)
        return "The Template has no Id attribute.";

    DocumentRecord& r = document.record;
    r.contextIdentifier = context;
    r.userName = user;
    r.documentName = metadata.attribute("DocumentName").value();
    r.orderNumber = metadata.attribute("OrderNumber").value();
    r.expirationDate = metadata.attribute("ExpirationDate").value();
    r.password = metadata.attribute("Password").value();
    r.templateId = templateId;
    for (pugi::xml_node parameter : Child(templ, "Parameters").children()) {
        if (parameter.type() != pugi::node_element || LocalName(parameter.name()) != "Parameter")
            continue;
        if (!Attribute(parameter, "Name"))
            return "A Parameter has no Name attribute.";
        r.parameters.emplace_back(parameter.attribute("Name").value(), parameter.attribute("Value").value());
    }
    if (!withFile)
        return {};
    const pugi::xml_node file = Child(element, "UnderlyingFile");
    const pugi::xml_node data = Child(file, "Data");
    if (!file || !data)
        return "The FileDocument has no UnderlyingFile with its Data.";
    r.fileType = file.attribute("FileType").value();
    r.hasFile = true;
    for (std::size_t i = 0; i < dataNodes.size(); ++i) {
        if (dataNodes[i] == data)
            document.data = i;
    }
    return {};
}

// Every element named Data, in document order: the order in which the scanner met them.
std::vector<pugi::xml_node> DataElements(const pugi::xml_document& dom)
{
    struct Walker : pugi::xml_tree_walker {
        std::vector<pugi::xml_node> found;
        bool for_each(pugi::xml_node& node) override
        {
            if (node.type() == pugi::node_element && LocalName(node.name()) == "Data")
                found.push_back(node);
            return true;
        }
    } walker;
    const_cast<pugi::xml_document&>(dom).traverse(walker);
    return walker.found;
}

Reading ReadRequest(const SandboxData& data, const Operation& operation, const DataScanner& scanner,
                    pugi::xml_document& dom)
{
    Reading reading;
    const pugi::xml_node method = LoadSoapEnvelope(scanner.Skeleton(), dom, reading.fault);
    if (!method)
        return reading;
    const std::vector<pugi::xml_node> dataNodes = DataElements(dom);
    if (dataNodes.size() != scanner.DataCount()) {
        reading.fault = "The Data elements of the request cannot be told apart.";
        return reading;
    }
    const std::string ns = MethodNamespace(operation);
    if (LocalName(method.name()) != operation.name) {
        reading.fault = "The action " + Quoted(operation.name) + " cannot process the method " +
                        Quoted(LocalName(method.name())) + ".";
        return reading;
    }
    if (NamespaceOf(method) != ns) {
        reading.fault = "The " + std::string(operation.name) + " element must be in the namespace " + Quoted(ns) +
                        ", not " + Quoted(NamespaceOf(method)) + ".";
        return reading;
    }
    const pugi::xml_node documents = FirstElement(method);
    if (!documents || LocalName(documents.name()) != "Documents") {
        reading.fault = "The " + std::string(operation.name) + " element must hold a Documents element.";
        return reading;
    }
    const bool withFile = operation.name == "SubmitWithFile";
    const std::string_view kind = withFile ? "FileDocument" : "Document";
    for (pugi::xml_node element : documents.children()) {
        if (element.type() != pugi::node_element)
            continue;
        if (LocalName(element.name()) != kind) {
            reading.fault = "The Documents of " + std::string(operation.name) + " must be " + std::string(kind) +
                            " elements, not " + Quoted(element.name()) + ".";
            return reading;
        }
        SubmittedDocument& document = reading.documents.emplace_back();
        document.record.method = operation.name;
        if (reading.fault = ReadDocument(element, dataNodes, withFile, document); !reading.fault.empty())
            return reading;
        document.account = data.FindAccount(document.record.userName, document.record.contextIdentifier);
        if (!document.account) {
            reading.fault = "The user name or the context identifier is not valid.";
            return reading;
        }
    }
    if (reading.documents.empty())
        reading.fault = "The request holds no document.";
    return reading;
}

// A .NET-style check: the pattern may match anywhere unless it is anchored. A pattern the
// sandbox cannot compile checks nothing.
bool Matches(const std::string& value, const std::string& pattern)
{
    try {
        return std::regex_search(value, std::regex(pattern, std::regex::ECMAScript));
    } catch (const std::regex_error&) {
        return true;
    }
}

const std::string* Value(const DocumentRecord& record, const std::string& name)
{
    for (const auto& [key, value] : record.parameters) {
        if (key == name)
            return &value;
    }
    return nullptr;
}

// The texts that keep a document from being accepted.
std::vector<std::string> Exceptions(const SandboxData& data, const SubmittedDocument& document,
                                    const DataScanner& scanner)
{
    std::vector<std::string> exceptions;
    const DocumentRecord& record = document.record;
    const TemplateRecord* templ = data.FindTemplate(*document.account, record.templateId);
    if (!templ) {
        exceptions.push_back("No template with the id " + Quoted(record.templateId) +
                             " is available to this account.");
    } else {
        for (const Attributes& parameter : templ->parameters) {
            const auto field = [&](std::string_view name) -> std::string {
                for (const auto& [key, value] : parameter) {
                    if (key == name)
                        return value;
                }
                return {};
            };
            const std::string name = field("Name");
            const std::string* value = Value(record, name);
            // Required as the client reads the flag: only the exact word.
            if (field("Required") == "true" && (!value || value->empty())) {
                exceptions.push_back("The parameter " + Quoted(name) + " is required.");
            } else if (value && !value->empty() && !field("Regex").empty() && !Matches(*value, field("Regex"))) {
                const std::string message = field("ValidationMessage");
                exceptions.push_back("The value " + Quoted(*value) + " of the parameter " + Quoted(name) +
                                     " is not valid" + (message.empty() ? "." : ": " + message));
            }
        }
    }
    if (document.data && !scanner.DecodeError(*document.data).empty())
        exceptions.push_back("The document's data is not valid Base64: " + scanner.DecodeError(*document.data) +
                             ".");
    return exceptions;
}

}  // namespace

SoapAnswer AnswerSubmit(const SandboxData& data, DocumentStore& store, const Operation& operation,
                        const std::string& bodyFile, std::string_view prefix)
{
    FileSink sink(store.IncomingFolder());
    DataScanner scanner(sink);
    if (const std::string error = Scan(bodyFile, scanner); !error.empty())
        return ClientFault(error, prefix);
    pugi::xml_document dom;
    Reading reading = ReadRequest(data, operation, scanner, dom);
    if (!reading.fault.empty())
        return ClientFault(reading.fault, prefix);

    SoapWriter writer(prefix);
    pugi::xml_node response = writer.Payload(std::string(operation.name) + "Response", MethodNamespace(operation));
    if (operation.name == "SubmitWithFile")
        response = response.append_child("SubmitWithFileResult");
    pugi::xml_node results = response.append_child("DocumentResults");
    for (SubmittedDocument& document : reading.documents) {
        pugi::xml_node result = results.append_child("DocumentResult");
        const std::vector<std::string> exceptions = Exceptions(data, document, scanner);
        if (!exceptions.empty()) {
            pugi::xml_node list = result.append_child("Exceptions");
            for (const std::string& text : exceptions)
                list.append_child("DocumentException").text().set(text.c_str());
            continue;
        }
        // A document without exceptions has a template the account may use.
        document.record.signers =
            SignersOf(*data.FindTemplate(*document.account, document.record.templateId), document.record.parameters);
        std::string file;
        if (document.data) {
            document.record.size = sink.Size(*document.data);
            file = sink.Take(*document.data);
        }
        std::string error;
        if (!store.Add(document.record, file, error)) {
            if (!file.empty())
                ::unlink(file.c_str());
            return {500, FaultEnvelope(kServerFault, "The document cannot be stored: " + error + ".", prefix)};
        }
        AddAttribute(result, "Id", document.record.id);
        AddAttribute(result, "AuthToken", document.record.authToken);
    }
    return {200, writer.Text()};
}

}  // namespace qbpeer
