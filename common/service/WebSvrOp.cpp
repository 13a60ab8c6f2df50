#include "service/WebSvrOp.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "qbwin/profile.h"
#include "qbwin/text.h"
#include "service/WebSvrAPI.h"
#include "settings/Config.h"

using namespace qbwin;

const char* const kConnectionFailedText =
    "An internal exception has occurred.  Your connection to the remote service has failed.  "
    "Please contact Technical Support.";

namespace {

constexpr DWORD kRequestFlags = inet::INTERNET_FLAG_RELOAD | inet::INTERNET_FLAG_EXISTING_CONNECT |
                                inet::INTERNET_FLAG_NO_CACHE_WRITE | inet::INTERNET_FLAG_KEEP_CONNECTION;
constexpr std::size_t kLogFilePiece = 2047;

// A file or memory failure inside a step, carried to RunStep as the step's status.
struct StepError {
    HRESULT status;
};

void Check(LONG error)
{
    if (error != ERROR_SUCCESS)
        throw StepError{HRESULT_FROM_WIN32(error)};
}

bool Accepted(DWORD status)
{
    return status == 200 || status == 400 || status == 500;
}

// Past a cap a read fails as memory, or the file, would; anything else is the connection's.
HRESULT StatusOf(const inet::InternetException& e)
{
    switch (static_cast<LONG>(e.error())) {
    case ERROR_NOT_ENOUGH_MEMORY: return E_OUTOFMEMORY;
    case ERROR_FILE_TOO_LARGE: return HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE);
    default: return kStatusConnectionFailed;
    }
}

}  // namespace

CWebSvrOp::CWebSvrOp(std::string_view url) : m_strUrl(url)
{
    SplitServiceUrl(m_strUrl);
    CConfig config;
    m_bLogXml = config.GetLogXML() == 1 ? 1 : 0;
    // Found once: an upload writes an entry for every piece.
    if (m_bLogXml)
        m_strLogPath = XmlLogPath(config.VendorKeyName());
}

CWebSvrOp::~CWebSvrOp()
{
    CloseRequest();
    DiscardUpload();
    m_ResponseSink.Close();
    if (!m_strResponseFile.empty())
        DeleteFile(m_strResponseFile);
    if (!m_strReservedFile.empty())
        DeleteFile(m_strReservedFile);
}

int CWebSvrOp::RunStep(int step, HWND window, UINT message)
{
    if (step == 0)
        BeginRun();
    const bool stepped = static_cast<bool>(window);
    int result = 0;
    try {
        for (;;) {
            const Outcome outcome = Step(step, stepped);
            result = outcome.result;
            if (stepped) {
                if (outcome.next)
                    PostMessage(window, message, static_cast<WPARAM>(outcome.next), 0);
                break;
            }
            if (!result || outcome.next == 0 || outcome.next > 4)
                break;
            step = outcome.next;
        }
    } catch (const inet::InternetException& e) {
        const HRESULT status = StatusOf(e);
        if (status == kStatusConnectionFailed)
            m_strError = kConnectionFailedText;
        result = Fail(status);
    } catch (const StepError& e) {
        result = Fail(e.status);
    } catch (const std::bad_alloc&) {
        result = Fail(E_OUTOFMEMORY);
    }
    if (!result) {
        // Nothing of a failed exchange can be sent on, and its files must not stay open; a
        // download cut short is no copy of anything.
        DiscardUpload();
        m_ResponseSink.Close();
        if (!m_strResponseFile.empty())
            DeleteFile(m_strResponseFile);
    }
    if (!stepped)
        CloseRequest();
    return result;
}

CWebSvrOp::Outcome CWebSvrOp::Step(int step, bool stepped)
{
    if (step >= 2 && step <= 4 && !m_pRequest)
        return {Fail(E_FAIL), 0};
    switch (step) {
    case 0: return Build();
    case 1: return Open(stepped);
    case 2: return Send(stepped);
    case 3: return Status();
    case 4: return Receive();
    default: return {1, 0};
    }
}

// A run starts clean, so a retry is not judged by what the last run left behind.
void CWebSvrOp::BeginRun()
{
    CloseRequest();
    DiscardUpload();
    m_ResponseSink.Close();
    m_hrStatus = S_OK;
    m_strError.clear();
    m_strFaultCode.clear();
    m_strRequest.clear();
    m_strHeaders.clear();
    m_strResponse.clear();
    m_pResponseDoc.reset();
    m_bUploadMode = 0;
    m_nUploadSize = 0;
    m_nBytesSent = 0;
    m_nBytesReceived = 0;
    m_nHttpStatus = 0;
    m_LogMask = CXmlLogMask();
}

int CWebSvrOp::Fail(HRESULT status)
{
    m_hrStatus = status != S_OK ? status : E_FAIL;
    return 0;
}

CWebSvrOp::Outcome CWebSvrOp::Build()
{
    if (!BuildRequest())
        return {Fail(m_hrStatus), 0};
    SplitServiceUrl(m_strUrl);
    return {1, 1};
}

CWebSvrOp::Outcome CWebSvrOp::Open(bool)
{
    if (!g_pHttpConnection)
        return {Fail(E_FAIL), 0};
    DWORD flags = kRequestFlags;
    if (CConfig().GetPort() == inet::INTERNET_DEFAULT_HTTPS_PORT)
        flags |= inet::INTERNET_FLAG_SECURE;

    m_strHeaders.clear();
    AddHeader("Content-Type", "text/xml; charset=utf-8", false);
    if (!m_strSoapAction.empty())
        AddHeader("SOAPAction", m_strSoapAction, true);
    m_strHeaders += "\r\n";

    CloseRequest();
    const std::string accept = m_strAcceptType.empty() ? std::string("text/xml") : m_strAcceptType;
    m_pRequest = g_pHttpConnection->OpenRequest(m_strVerb, g_strUrlObject, {}, 1, {accept}, "HTTP/1.1", flags);
    if (m_strResponseFile.empty())
        m_pRequest->LimitResponse(inet::MaxResponseBytes(), inet::AnswerTimeout());
    else
        m_pRequest->LimitDownload(inet::MaxDownloadBytes());
    if (!m_bUploadMode)
        return {1, 2};

    // The caller may have left the upload file open; what it wrote must reach the disk first.
    if (m_UploadWriter.IsOpen() && m_UploadWriter.Close() != ERROR_SUCCESS)
        return {Fail(E_FAIL), 0};
    if (GetFileSize(m_strUploadPath, &m_nUploadSize) != ERROR_SUCCESS ||
        m_pRequest->AddRequestHeaders(m_strHeaders, inet::HTTP_ADDREQ_FLAG_ADD_IF_NEW) != ERROR_SUCCESS)
        return {Fail(E_FAIL), 0};
    m_pRequest->SendRequestEx(m_nUploadSize, inet::HSR_INITIATE, 1);
    if (m_UploadSource.Open(m_strUploadPath, FileAccess::Read, FileDisposition::OpenExisting) != ERROR_SUCCESS)
        return {Fail(E_FAIL), 0};
    m_pUploadBuf = std::make_unique<char[]>(kUploadPiece + 1);
    return {1, 2};
}

CWebSvrOp::Outcome CWebSvrOp::Send(bool)
{
    if (!m_bUploadMode) {
        LogXml(m_strRequest);
        m_pRequest->SendRequest(m_strHeaders, m_strRequest);
        return {1, 3};
    }
    if (!m_pUploadBuf || !m_UploadSource.IsOpen())
        return {Fail(E_FAIL), 0};
    std::size_t read = 0;
    Check(m_UploadSource.Read(m_pUploadBuf.get(), kUploadPiece, &read));
    if (read == 0) {
        LogPiece({}, true);
        return {1, 3};
    }
    m_pUploadBuf[read] = '\0';
    LogPiece(std::string_view(m_pUploadBuf.get(), read), false);
    if (!WriteUpload(read))
        return {1, 3};
    m_nBytesSent += read;
    return {1, 2};
}

bool CWebSvrOp::WriteUpload(std::size_t size)
{
    try {
        m_pRequest->Write(m_pUploadBuf.get(), size);
        return true;
    } catch (const inet::InternetException&) {
        DWORD status = 0;
        if (!m_pRequest->QueryInfoStatusCode(status))
            throw;
        return false;
    }
}

CWebSvrOp::Outcome CWebSvrOp::Status()
{
    if (m_bUploadMode)
        m_pRequest->EndRequest(0, 1);
    DWORD status = 0;
    bool known = m_pRequest->QueryInfoStatusCode(status);
    if (known && status == 401) {
        m_pRequest->SetOption(inet::INTERNET_OPTION_USERNAME, g_strHttpUser);
        m_pRequest->SetOption(inet::INTERNET_OPTION_PASSWORD, g_strHttpPassword);
        Resend();
        known = m_pRequest->QueryInfoStatusCode(status);
    }
    if (known && status == 407) {
        inet::InternetErrorDlg(*m_pRequest, inet::ERROR_INTERNET_INCORRECT_PASSWORD,
                               inet::FLAGS_ERROR_UI_FLAGS_GENERATE_DATA | inet::FLAGS_ERROR_UI_FLAGS_CHANGE_OPTIONS);
        Resend();
        known = m_pRequest->QueryInfoStatusCode(status);
    }
    // The upload file is kept until here so that a retry can send it again.
    DiscardUpload();
    m_nHttpStatus = known ? status : 0;
    if (!known || !Accepted(status))
        return {Fail(kStatusHttpRefused), 0};
    m_nBytesReceived = 0;
    return {1, 4};
}

void CWebSvrOp::Resend()
{
    if (m_bUploadMode)
        StreamUpload();
    else
        m_pRequest->SendRequest(m_strHeaders, m_strRequest);
}

// The retry of an upload sends the upload file again, whole, in one step.
void CWebSvrOp::StreamUpload()
{
    if (!m_pUploadBuf || !m_UploadSource.IsOpen())
        throw StepError{E_FAIL};
    Check(m_UploadSource.Seek(0, SeekOrigin::Begin));
    m_pRequest->SendRequestEx(m_nUploadSize, inet::HSR_INITIATE, 1);
    std::size_t read = 0;
    do {
        Check(m_UploadSource.Read(m_pUploadBuf.get(), kUploadPiece, &read));
    } while (read > 0 && WriteUpload(read));
    m_pRequest->EndRequest(0, 1);
}

CWebSvrOp::Outcome CWebSvrOp::Receive()
{
    if (m_nBytesReceived == 0) {
        if (!m_pReceiveBuf)
            m_pReceiveBuf = std::make_unique<char[]>(kReceivePiece + 1);
        if (!m_strResponseFile.empty()) {
            if (m_ResponseSink.Open(m_strResponseFile, FileAccess::Write, FileDisposition::CreateAlways) !=
                ERROR_SUCCESS)
                return {Fail(E_FAIL), 0};
        } else {
            m_strResponse.clear();
        }
    }
    std::fill_n(m_pReceiveBuf.get(), kReceivePiece, '\0');
    const std::size_t read = m_pRequest->Read(m_pReceiveBuf.get(), kReceivePiece);
    if (read == 0)
        return Finish();
    m_nBytesReceived += read;
    m_pReceiveBuf[read] = '\0';
    if (m_ResponseSink.IsOpen())
        Check(m_ResponseSink.Write(m_pReceiveBuf.get(), read));
    else
        m_strResponse.append(m_pReceiveBuf.get(), strnlen(m_pReceiveBuf.get(), read));
    return {1, 4};
}

CWebSvrOp::Outcome CWebSvrOp::Finish()
{
    if (m_ResponseSink.IsOpen())
        Check(m_ResponseSink.Close());
    if (m_strAcceptType.empty()) {
        if (m_strResponseFile.empty())
            LogXml(m_strResponse);
        else
            LogXml(m_strResponseFile, true);
    }
    return {ParseReceived(), 5};
}

// A SOAP answer must be an envelope, also when it came back empty; a download is parsed as it
// came, and one held as empty text is not parsed at all.
int CWebSvrOp::ParseReceived()
{
    if (m_strAcceptType.empty()) {
        if (CheckSoapFault())
            return Fail(m_hrStatus);
    } else if (m_strResponse.empty() && m_strResponseFile.empty()) {
        return 1;
    }
    return ParseResponse() ? 1 : Fail(m_hrStatus);
}

int CWebSvrOp::ParseResponseText(std::string_view text)
{
    m_hrStatus = S_OK;
    m_strError.clear();
    m_strFaultCode.clear();
    m_strResponse.assign(text);
    return ParseReceived();
}

int CWebSvrOp::CheckSoapFault()
{
    m_pResponseDoc = std::make_unique<CXMLDoc>();
    CXMLDoc& doc = *m_pResponseDoc;
    const HRESULT loaded = m_strResponseFile.empty() ? doc.LoadXml(m_strResponse) : doc.Load(m_strResponseFile);
    if (loaded != S_OK)
        return 1;
    if (SelectNode(m_strBodyPath, doc) != S_OK) {
        m_strFaultCode = "Malformed SOAP";
        m_strError = "Malformed SOAP";
        return 1;
    }
    if (!m_strFaultElement.empty() && SelectNode(m_strFaultElement, doc) == S_OK) {
        GetNodeText("faultstring", doc, m_strError);
        GetNodeText("faultcode", doc, m_strFaultCode);
        m_hrStatus = E_FAIL;
        return 1;
    }
    return 0;
}

bool CWebSvrOp::SelectLevels(std::initializer_list<const char*> levels)
{
    for (const char* level : levels) {
        m_hrStatus = SelectNode(level, *m_pResponseDoc);
        if (m_hrStatus != S_OK)
            return false;
    }
    return true;
}

void CWebSvrOp::ForEachElement(const char* tag, const std::function<bool()>& visit)
{
    CXMLDoc& doc = *m_pResponseDoc;
    LONG count = 0;
    if (doc.SelectElements(tag) != S_OK || doc.GetCount(count) != S_OK)
        return;
    for (LONG i = 0; i < count; ++i)
        if (doc.SelectItem(i) != S_OK || !visit())
            return;
}

File* CWebSvrOp::CreateUploadFile()
{
    DiscardUpload();
    const std::string temp = profile::TempDir();
    if (temp.empty())
        return nullptr;
    std::string path;
    if (CreateTempFile(temp, "Qlbk", path) != ERROR_SUCCESS)
        return nullptr;
    if (m_UploadWriter.Open(path, FileAccess::Write, FileDisposition::OpenAlways, FileShare::None) != ERROR_SUCCESS) {
        DeleteFile(path);
        return nullptr;
    }
    m_bUploadMode = 1;
    m_strUploadPath = path;
    return &m_UploadWriter;
}

HRESULT CWebSvrOp::WriteRequest(const char* text, File* file)
{
    if (!text || !*text)
        return E_INVALIDARG;
    if (!file) {
        m_strRequest += text;
        return S_OK;
    }
    return file->Write(text, std::strlen(text)) == ERROR_SUCCESS ? S_OK : E_FAIL;
}

int CWebSvrOp::SetResponseFile(const char* nameFormat)
{
    const std::string temp = profile::TempDir();
    if (temp.empty() || !nameFormat)
        return 0;
    if (!m_strReservedFile.empty())
        DeleteFile(m_strReservedFile);
    m_strReservedFile.clear();
    // The reserved file stays while the operation lives, so its derived name stays unique.
    if (CreateTempFile(temp, "Qlbk", m_strReservedFile) != ERROR_SUCCESS) {
        m_strReservedFile.clear();
        return 0;
    }
    std::string_view name = m_strReservedFile;
    name.remove_prefix(name.rfind('/') + 1);
    if (name.ends_with(".tmp"))
        name.remove_suffix(4);
    // Only the one "%s" is replaced: the format is a file name, never a printf format.
    std::string fileName = nameFormat;
    if (const auto at = fileName.find("%s"); at != std::string::npos)
        fileName.replace(at, 2, name);
    m_strResponseFile = temp + "/" + fileName;
    return 1;
}

void CWebSvrOp::DiscardUpload()
{
    m_UploadWriter.Close();
    m_UploadSource.Close();
    if (!m_strUploadPath.empty())
        DeleteFile(m_strUploadPath);
    m_strUploadPath.clear();
    m_pUploadBuf.reset();
}

void CWebSvrOp::CloseRequest()
{
    if (!m_pRequest)
        return;
    m_pRequest->Close();
    m_pRequest.reset();
}

void CWebSvrOp::AddHeader(std::string_view name, std::string_view value, bool quoted)
{
    if (!m_strHeaders.empty())
        m_strHeaders += "\r\n";
    m_strHeaders += name;
    m_strHeaders += quoted ? ": \"" : ": ";
    m_strHeaders += value;
    if (quoted)
        m_strHeaders += '"';
}

void CWebSvrOp::LogXml(std::string_view text, bool isFile)
{
    if (!m_bLogXml)
        return;
    if (isFile) {
        AppendFileToLog(std::string(text));
        return;
    }
    CXmlLogMask mask;
    std::string masked = mask.Mask(text);
    masked += mask.Finish();
    WriteLogEntry(masked);
}

// An upload piece may end inside a secret value: the mask carries over to the next piece.
void CWebSvrOp::LogPiece(std::string_view piece, bool last)
{
    if (!m_bLogXml)
        return;
    std::string masked = m_LogMask.Mask(piece);
    if (last)
        masked += m_LogMask.Finish();
    if (!masked.empty())
        WriteLogEntry(masked);
}

void CWebSvrOp::WriteLogEntry(std::string_view masked)
{
    File log;
    if (m_strLogPath.empty() || OpenXmlLog(m_strLogPath, log) != ERROR_SUCCESS)
        return;
    log.Write(masked.data(), masked.size());
    CloseXmlLog(log);
}

void CWebSvrOp::AppendFileToLog(const std::string& source)
{
    File in;
    File log;
    if (m_strLogPath.empty() || in.Open(source, FileAccess::Read, FileDisposition::OpenExisting) != ERROR_SUCCESS ||
        OpenXmlLog(m_strLogPath, log) != ERROR_SUCCESS)
        return;
    CXmlLogMask mask;
    char piece[kLogFilePiece];
    std::size_t read = 0;
    while (in.Read(piece, sizeof piece, &read) == ERROR_SUCCESS && read > 0) {
        const std::string masked = mask.Mask(std::string_view(piece, read));
        log.Write(masked.data(), masked.size());
    }
    const std::string rest = mask.Finish();
    log.Write(rest.data(), rest.size());
    CloseXmlLog(log);
}
