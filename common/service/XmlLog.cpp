#include "service/XmlLog.h"

#include <array>
#include <cstdint>

#include "qbwin/profile.h"
#include "qbwin/text.h"

using namespace qbwin;

namespace {

constexpr std::string_view kOpening = "<XmlLog>\n";
constexpr std::string_view kClosing = "</XmlLog>\n";
constexpr std::array<std::string_view, 3> kSecretNames = {"ContextIdentifier", "Password", "AuthToken"};

bool IsNameChar(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || c == '_' || c == ':' ||
           c == '-' || c == '.' || u >= 0x80;
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

std::string CXmlLogMask::Mask(std::string_view piece)
{
    std::string out;
    out.reserve(piece.size());
    for (const char c : piece)
        Put(c, out);
    return out;
}

std::string CXmlLogMask::Finish()
{
    std::string out;
    if (m_state == State::Value)
        out = kMask;
    *this = CXmlLogMask();
    return out;
}

void CXmlLogMask::Put(char c, std::string& out)
{
    switch (m_state) {
    case State::Value:
        if (c == m_quote) {
            out += kMask;
            out += c;
            m_state = State::Text;
        }
        return;
    case State::AfterName:
        if (IsSpace(c) || c == '=') {
            out += c;
            if (c == '=')
                m_state = State::AfterEquals;
            return;
        }
        m_state = State::Text;
        break;
    case State::AfterEquals:
        if (IsSpace(c) || c == '"' || c == '\'') {
            out += c;
            if (!IsSpace(c)) {
                m_quote = c;
                m_state = State::Value;
            }
            return;
        }
        m_state = State::Text;
        break;
    case State::Text:
        break;
    }

    if (IsNameChar(c)) {
        if (!m_inName) {
            m_inName = true;
            m_nameTooLong = false;
            m_name.clear();
        }
        if (m_name.size() < kLongestName)
            m_name += c;
        else
            m_nameTooLong = true;
        out += c;
        return;
    }
    if (m_inName) {
        EndName();
        if (m_state == State::AfterName) {
            Put(c, out);
            return;
        }
    }
    out += c;
}

void CXmlLogMask::EndName()
{
    m_inName = false;
    if (m_nameTooLong)
        return;
    for (const std::string_view secret : kSecretNames)
        if (m_name == secret)
            m_state = State::AfterName;
}

std::string XmlLogPath(std::string_view vendor)
{
    const std::string temp = profile::TempDir();
    if (temp.empty())
        return {};
    return text::Format("%s/%sDebug.xml", temp.c_str(), std::string(vendor).c_str());
}

LONG OpenXmlLog(const std::string& path, File& file)
{
    LONG error = file.Open(path, FileAccess::ReadWrite, FileDisposition::OpenAlways);
    if (error != ERROR_SUCCESS)
        return error;
    std::uint64_t size = 0;
    if ((error = file.Size(&size)) != ERROR_SUCCESS)
        return error;
    if (size == 0)
        return file.Write(kOpening.data(), kOpening.size());

    // Overwrite the closing line only where it really is; a log cut short keeps what it holds.
    std::uint64_t end = size;
    if (size >= kClosing.size()) {
        std::array<char, kClosing.size()> tail{};
        std::size_t read = 0;
        if ((error = file.Seek(-static_cast<std::int64_t>(kClosing.size()), SeekOrigin::End)) != ERROR_SUCCESS ||
            (error = file.Read(tail.data(), tail.size(), &read)) != ERROR_SUCCESS)
            return error;
        if (std::string_view(tail.data(), read) == kClosing)
            end = size - kClosing.size();
    }
    return file.Seek(static_cast<std::int64_t>(end), SeekOrigin::Begin);
}

LONG CloseXmlLog(File& file)
{
    const LONG written = file.Write(kClosing.data(), kClosing.size());
    const LONG closed = file.Close();
    return written != ERROR_SUCCESS ? written : closed;
}
