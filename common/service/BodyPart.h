// One part of the mail prepared for the submission: the message body, or an attachment that
// is saved to a temporary file and streamed into the request as Base64.
#pragma once

#include <string>
#include <string_view>

#include "automation/Dispatcher.h"
#include "qbwin/files.h"
#include "qbwin/variant.h"

inline constexpr const char* kMessageBodyLabel = "Message Body";
inline constexpr const char* kAttachmentLabel = "Attachment";
inline constexpr const char* kMessageUnspecified = "message unspecified";

class CBodyPart : public CDispatcher {
public:
    // Takes a reference on the object (the Attachment, or the mail item for the body part).
    CBodyPart(const qbwin::VARIANT* object, int index, std::string_view fileName, std::string_view label);
    virtual ~CBodyPart();
    CBodyPart(const CBodyPart&) = delete;
    CBodyPart& operator=(const CBodyPart&) = delete;

    // The attachment's SaveAsFile with that path.
    qbwin::HRESULT SaveAttachmentAs(const std::string& path);
    // Saves the attachment into a new "Qlbk" temporary file kept as the temp path.
    bool SaveToTempFile();
    // The object's Body, or "message unspecified" when it is empty or cannot be read.
    void GetItemBody(std::string& out);
    // The part's file as Base64 lines (64 characters and a LF for each 48 bytes). False when
    // the file cannot be saved, encoded or copied; the temporary files go on every path.
    bool WriteBase64(qbwin::File& upload);

    int m_nIndex;
    qbwin::Variant m_Object;
    std::string m_strFileName;
    std::string m_strExtension;
    std::string m_strLabel;
    std::string m_strTempPath;
};
