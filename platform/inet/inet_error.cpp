#include "curl_error.h"

#include "qbwin/inet.h"
#include "qbwin/text.h"

namespace qbwin::inet {

std::string InternetErrorMessage(DWORD error)
{
    switch (error) {
    case ERROR_NOT_ENOUGH_MEMORY: return "Not enough memory is available to complete this operation.";
    case ERROR_INVALID_PARAMETER: return "The parameter is incorrect.";
    case ERROR_INVALID_HANDLE: return "The handle is invalid.";
    case ERROR_FILE_TOO_LARGE: return "The file size exceeds the limit allowed and cannot be saved.";
    case ERROR_INTERNET_TIMEOUT: return "The operation timed out.";
    case ERROR_INTERNET_INTERNAL_ERROR: return "An internal error occurred in the internet support.";
    case ERROR_INTERNET_INVALID_URL: return "The URL is invalid.";
    case ERROR_INTERNET_UNRECOGNIZED_SCHEME: return "The URL does not use a recognized protocol.";
    case ERROR_INTERNET_NAME_NOT_RESOLVED: return "The server name or address could not be resolved.";
    case ERROR_INTERNET_OPERATION_CANCELLED: return "The operation was canceled.";
    case ERROR_INTERNET_INCORRECT_HANDLE_STATE: return "The requested operation cannot be carried out in this state.";
    case ERROR_INTERNET_CANNOT_CONNECT: return "A connection with the server could not be established.";
    case ERROR_INTERNET_CONNECTION_ABORTED: return "The connection with the server was terminated abnormally.";
    case ERROR_INTERNET_CONNECTION_RESET: return "The connection with the server was reset.";
    case ERROR_INTERNET_SEC_CERT_DATE_INVALID: return "The server's security certificate has expired or is not yet valid.";
    case ERROR_INTERNET_SEC_CERT_CN_INVALID: return "The server's security certificate does not match the server name.";
    case ERROR_INTERNET_INVALID_CA: return "The server's security certificate was issued by an authority that is not trusted.";
    case ERROR_INTERNET_SEC_INVALID_CERT: return "The server's security certificate is invalid.";
    case ERROR_INTERNET_SECURITY_CHANNEL_ERROR: return "An error occurred in the secure channel support.";
    case ERROR_HTTP_INVALID_SERVER_RESPONSE: return "The server returned an invalid or unrecognized response.";
    case ERROR_HTTP_INVALID_HEADER: return "The supplied header is invalid.";
    default: return text::Format("Internet error %u.", static_cast<unsigned>(error));
    }
}

InternetException::InternetException(DWORD error, DWORD_PTR context)
    : std::runtime_error(InternetErrorMessage(error)), error_(error), context_(context)
{
}

InternetException::~InternetException() = default;

namespace detail {

namespace {

// OpenSSL's verification results, as curl reports them.
constexpr long kCertNotYetValid = 9;
constexpr long kCertExpired = 10;
constexpr long kHostnameMismatch = 62;

DWORD CertificateError(CURL* easy)
{
    long verify = 0;
    if (easy)
        curl_easy_getinfo(easy, CURLINFO_SSL_VERIFYRESULT, &verify);
    switch (verify) {
    case 0:  // curl checks the name itself once the chain is good, and then reports 0 or 1
    case 1:
    case kHostnameMismatch: return ERROR_INTERNET_SEC_CERT_CN_INVALID;
    case kCertNotYetValid:
    case kCertExpired: return ERROR_INTERNET_SEC_CERT_DATE_INVALID;
    case 2: case 18: case 19: case 20: case 21: case 27: return ERROR_INTERNET_INVALID_CA;
    default: return ERROR_INTERNET_SEC_INVALID_CERT;
    }
}

}  // namespace

DWORD ErrorFromCurl(CURLcode code, CURL* easy)
{
    switch (code) {
    case CURLE_OK: return ERROR_SUCCESS;
    case CURLE_OPERATION_TIMEDOUT: return ERROR_INTERNET_TIMEOUT;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return ERROR_INTERNET_NAME_NOT_RESOLVED;
    case CURLE_COULDNT_CONNECT: return ERROR_INTERNET_CANNOT_CONNECT;
    case CURLE_PEER_FAILED_VERIFICATION: return CertificateError(easy);
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED: return ERROR_INTERNET_SECURITY_CHANNEL_ERROR;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR: return ERROR_INTERNET_CONNECTION_RESET;
    case CURLE_PARTIAL_FILE:
    case CURLE_SEND_FAIL_REWIND: return ERROR_INTERNET_CONNECTION_ABORTED;
    case CURLE_GOT_NOTHING:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP_RETURNED_ERROR:
    case CURLE_BAD_CONTENT_ENCODING: return ERROR_HTTP_INVALID_SERVER_RESPONSE;
    case CURLE_URL_MALFORMAT: return ERROR_INTERNET_INVALID_URL;
    case CURLE_UNSUPPORTED_PROTOCOL: return ERROR_INTERNET_UNRECOGNIZED_SCHEME;
    case CURLE_OUT_OF_MEMORY: return ERROR_NOT_ENOUGH_MEMORY;
    case CURLE_ABORTED_BY_CALLBACK: return ERROR_INTERNET_OPERATION_CANCELLED;
    default: return ERROR_INTERNET_INTERNAL_ERROR;
    }
}

}  // namespace detail

}  // namespace qbwin::inet
