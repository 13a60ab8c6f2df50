// The XML exchange log: every request and response of the service appended to one file in
// the temporary folder, with the account's context identifier, document passwords and
// document access tokens masked.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "qbwin/files.h"

// Masks the values of the secret attributes as text streams through it, so a value that
// falls across two pieces of an upload is masked as well. Names match whole
// (PasswordRequired is not Password); values may be double- or single-quoted.
class CXmlLogMask {
public:
    static constexpr std::string_view kMask = "********";

    // The piece with every secret value it holds (or ends in) replaced.
    std::string Mask(std::string_view piece);
    // Ends an entry: a value left open is masked too, and the next entry starts afresh.
    std::string Finish();

private:
    enum class State { Text, AfterName, AfterEquals, Value };

    void Put(char c, std::string& out);
    void EndName();

    static constexpr std::size_t kLongestName = 17;  // "ContextIdentifier"

    State m_state = State::Text;
    bool m_inName = false;
    bool m_nameTooLong = false;
    std::string m_name;
    char m_quote = '"';
};

// The log file of a vendor: "<temp folder>/<vendor>Debug.xml".
std::string XmlLogPath(std::string_view vendor);

// Opens the log for one entry: a new log gets its opening line; an existing one is positioned
// over its closing line when it ends with one, else at its end.
qbwin::LONG OpenXmlLog(const std::string& path, qbwin::File& file);
// Writes the closing line and closes the log.
qbwin::LONG CloseXmlLog(qbwin::File& file);
