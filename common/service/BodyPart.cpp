#include "service/BodyPart.h"

#include "coding/File64Coder.h"
#include "qbwin/bstr.h"
#include "qbwin/text.h"

#include <vector>

using namespace qbwin;

namespace {

constexpr std::size_t kCopyBlock = 512;

std::string ExtensionOf(std::string_view fileName)
{
    const auto dot = fileName.rfind('.');
    return dot == std::string_view::npos ? "pdf" : std::string(fileName.substr(dot + 1));
}

IDispatch* AsDispatch(const Variant& object)
{
    return object.Type() == VT_DISPATCH ? object.Get().pdispVal : nullptr;
}

bool CopyInto(const std::string& source, File& upload)
{
    File work;
    if (work.Open(source, FileAccess::Read, FileDisposition::OpenExisting) != ERROR_SUCCESS)
        return false;
    char block[kCopyBlock];
    for (;;) {
        std::size_t read = 0;
        if (work.Read(block, sizeof block, &read) != ERROR_SUCCESS)
            return false;
        if (read == 0)
            return true;
        if (upload.Write(block, read) != ERROR_SUCCESS)
            return false;
    }
}

// Deletes the named files when it goes, so every way out of WriteBase64 cleans up.
class TempFiles {
public:
    ~TempFiles()
    {
        for (const std::string& path : paths_)
            DeleteFile(path);
    }
    void Add(const std::string& path) { paths_.push_back(path); }

private:
    std::vector<std::string> paths_;
};

}  // namespace

CBodyPart::CBodyPart(const VARIANT* object, int index, std::string_view fileName, std::string_view label)
    : m_nIndex(index),
      m_Object(object ? Variant::Copy(*object) : Variant()),
      m_strFileName(fileName),
      m_strExtension(ExtensionOf(fileName)),
      m_strLabel(label)
{
}

CBodyPart::~CBodyPart()
{
    if (!m_strTempPath.empty())
        DeleteFile(m_strTempPath);
}

HRESULT CBodyPart::SaveAttachmentAs(const std::string& path)
{
    Variant arg = Variant::String(path);
    Variant result;
    return CallMethod(AsDispatch(m_Object), u"SaveAsFile", 1, &arg.Get(), result.Put());
}

bool CBodyPart::SaveToTempFile()
{
    std::string path;
    if (CreateTempFile("Qlbk", path) != ERROR_SUCCESS)
        return false;
    if (FAILED(SaveAttachmentAs(path))) {
        DeleteFile(path);
        return false;
    }
    if (!m_strTempPath.empty())
        DeleteFile(m_strTempPath);
    m_strTempPath = path;
    return true;
}

void CBodyPart::GetItemBody(std::string& out)
{
    Variant body;
    out.clear();
    if (SUCCEEDED(GetProperty(AsDispatch(m_Object), u"Body", body.Put())) && body.Type() == VT_BSTR)
        out = BstrToUtf8(body.Get().bstrVal);
    if (out.empty())
        out = kMessageUnspecified;
}

bool CBodyPart::WriteBase64(File& upload)
{
    TempFiles temporary;
    std::string source = m_strTempPath;
    if (!source.empty()) {
        // The copy is used up here: forget it so that the destructor does not delete it again.
        temporary.Add(source);
        m_strTempPath.clear();
    } else {
        if (CreateTempFile("Qlbk", source) != ERROR_SUCCESS)
            return false;
        temporary.Add(source);
        if (FAILED(SaveAttachmentAs(source)))
            return false;
    }
    std::string work;
    if (CreateTempFile("Qlbk", work) != ERROR_SUCCESS)
        return false;
    temporary.Add(work);
    // A document that cannot be encoded must not go out empty or truncated.
    File64Coder coder;
    if (!coder.EncodeFile(work, source))
        return false;
    return CopyInto(work, upload);
}
