// One call to the signing service: an HTTP request and its response carried through six
// numbered steps (0 build, 1 open the request, 2 send, 3 read the status, 4 receive and
// parse, 5 done). Each step does one short piece of blocking network work, so a caller on
// the UI thread runs them one by one from a timer: with a window, a step that succeeds posts
// (window, message, next step, 0) and returns. Without a window one call runs them all.
//
// A derived operation builds the request (BuildRequest) and reads the parsed response
// (ParseResponse). Requests are kept in memory, or streamed from an upload file in pieces of
// 4095 bytes; responses are read in pieces of 4096 bytes into text (capped) or a file.
// A failed step returns 0 and always leaves a nonzero status.
#pragma once

#include <array>
#include <initializer_list>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "qbwin/errors.h"
#include "qbwin/files.h"
#include "qbwin/inet.h"
#include "qbwin/window.h"
#include "service/XmlLog.h"
#include "xml/ParseXml.h"
#include "xml/XmlDoc.h"

// An HTTP status other than 200, 400 and 500.
inline constexpr qbwin::HRESULT kStatusHttpRefused = static_cast<qbwin::HRESULT>(0x80010105u);
// A transport failure in any step.
inline constexpr qbwin::HRESULT kStatusConnectionFailed = static_cast<qbwin::HRESULT>(0x80040205u);
extern const char* const kConnectionFailedText;

class CWebSvrOp : public CParseXML {
public:
    static constexpr std::size_t kUploadPiece = 4095;
    static constexpr std::size_t kReceivePiece = 4096;

    explicit CWebSvrOp(std::string_view url);
    virtual ~CWebSvrOp();
    CWebSvrOp(const CWebSvrOp&) = delete;
    CWebSvrOp& operator=(const CWebSvrOp&) = delete;

    // Reads the parsed response into the operation; nonzero on success.
    virtual int ParseResponse() = 0;
    // Prepares verb, headers and body; nonzero on success.
    virtual int BuildRequest() = 0;

    // Nonzero = go on, 0 = the exchange failed (status and error text tell why). A run from
    // step 0 starts with a clean status.
    int RunStep(int step, qbwin::HWND window = {}, qbwin::UINT message = 0);

    // The upload file, owned by the operation: the request is written into it with
    // WriteRequest and it is closed before step 1. None when it cannot be made.
    qbwin::File* CreateUploadFile();
    // 0, E_INVALIDARG for a null or empty text, E_FAIL when the file write fails.
    qbwin::HRESULT WriteRequest(const char* text, qbwin::File* file = nullptr);
    // 1, or 0 when no name can be reserved in the temporary folder.
    int SetResponseFile(const char* nameFormat);
    // Deletes the upload file and frees the upload buffer; for callers after a failed step.
    void DiscardUpload();
    // Closes and deletes the open request (the stepped form leaves it to the caller).
    void CloseRequest();
    void AddHeader(std::string_view name, std::string_view value, bool quoted);

    // Parses a response text as step 4 would: the SOAP fault rule, then ParseResponse.
    // Nonzero on success. The seam for tests and fuzzing.
    int ParseResponseText(std::string_view text);

    // Entry of the exchange log: the text, or the content of the file it names.
    void LogXml(std::string_view text, bool isFile = false);

    std::array<const char*, 6> m_Captions{};
    std::string m_strOpName = "Unknown";
    std::string m_strResponse;
    std::string m_strRequest;
    std::string m_strHeaders;
    std::string m_strSoapAction;
    std::string m_strVerb = "POST";
    std::string m_strAcceptType;
    int m_bUploadMode = 0;
    int m_bLogXml = 0;
    std::uint64_t m_nUploadSize = 0;
    std::uint64_t m_nBytesSent = 0;
    std::unique_ptr<qbwin::inet::Request> m_pRequest;
    std::uint64_t m_nBytesReceived = 0;
    qbwin::DWORD m_nHttpStatus = 0;  // of the last answer; 0 before one arrived
    std::string m_strUploadPath;
    std::string m_strResponseFile;
    std::string m_strFaultCode;
    std::string m_strError;
    qbwin::HRESULT m_hrStatus = qbwin::S_OK;
    std::unique_ptr<CXMLDoc> m_pResponseDoc;
    std::string m_strBodyPath = "/SOAP-ENV:Envelope/SOAP-ENV:Body";
    std::string m_strFaultElement = "SOAP-ENV:Fault";
    std::string m_strUrl;

protected:
    // 1 when the response is a fault or unusable, 0 when ParseResponse may run; the current
    // node is then the body element.
    int CheckSoapFault();

    // Selects each level below the current node in turn, keeping each result as the status;
    // the first level missing ends the walk with false.
    bool SelectLevels(std::initializer_list<const char*> levels);

    // Makes each element of that name below the current node current in turn, in document
    // order, and calls visit; false from visit, or an item that cannot be selected, ends the walk.
    void ForEachElement(const char* tag, const std::function<bool()>& visit);

private:
    struct Outcome {
        int result;
        int next;  // the step to post; 0 = none
    };

    Outcome Step(int step, bool stepped);
    Outcome Build();
    Outcome Open(bool stepped);
    Outcome Send(bool stepped);
    Outcome Status();
    Outcome Receive();
    Outcome Finish();

    // Sets the status (E_FAIL for none) and gives the failed result, 0.
    int Fail(qbwin::HRESULT status);
    void BeginRun();
    int ParseReceived();
    void Resend();
    void StreamUpload();
    // Hands a piece of the upload buffer to the request; false when the service has already
    // answered (a 413, say), whose answer then decides the exchange.
    bool WriteUpload(std::size_t size);
    void LogPiece(std::string_view piece, bool last);
    void WriteLogEntry(std::string_view masked);
    void AppendFileToLog(const std::string& source);

    qbwin::File m_UploadWriter;
    qbwin::File m_UploadSource;
    qbwin::File m_ResponseSink;
    std::unique_ptr<char[]> m_pUploadBuf;
    std::unique_ptr<char[]> m_pReceiveBuf;
    std::string m_strReservedFile;
    std::string m_strLogPath;  // empty unless the log is on
    CXmlLogMask m_LogMask;
};
