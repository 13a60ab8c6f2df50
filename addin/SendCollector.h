// The send command's view of the mail it sends for signature: one recipient record for every
// person the mail goes to (distribution lists expanded to their members, each list once) and
// one body part for the mail's text and for every attachment that may be signed. Attachments
// of other types are refused and named; small ones that look like signature images are
// dropped without a word.
//
// One collector serves one run of the send command; the records and parts it makes belong to
// the operation.
#pragma once

#include <set>
#include <string>
#include <string_view>

#include "automation/Dispatcher.h"
#include "qbwin/variant.h"
#include "service/Recip.h"
#include "service/SubmitOps.h"

// Resource ids of the recipient notices.
inline constexpr unsigned IDS_NO_SMTP_RECIPIENTS = 20023;
inline constexpr unsigned IDS_INVALID_RECIPIENT = 20024;
inline constexpr unsigned IDS_BCC_RECIPIENT = 20025;
inline constexpr unsigned IDS_MESSAGE_BODY = 20026;

// Lists nested deeper than this are taken for a loop the entry ids did not reveal.
inline constexpr int kMaxListDepth = 16;

class CSendCollector : public CDispatcher {
public:
    // The Application object, borrowed.
    explicit CSendCollector(qbwin::IDispatch* application) : m_pApplication(application) {}

    // Records for every recipient of the collection (the mail's resolved Recipients). S_OK
    // with notice 0 when the mail may be sent; with the notice to show when it may not (no
    // recipient with an address, none of type To, an invalid recipient, a Bcc recipient).
    // A failure means Count could not be read: the command stops without a word.
    qbwin::HRESULT CollectRecipients(qbwin::IDispatch* recipients, OpSendDoc& op, unsigned& notice);

    // Records for one recipient of the mail (topLevel, a Recipient) or one list member (an
    // AddressEntry). S_OK when every read it needed succeeded.
    qbwin::HRESULT ExpandRecipient(qbwin::IDispatch* object, CRecipID& identity, qbwin::LONG type, OpSendDoc& op,
                                   int& found, bool topLevel);
    // Fills the identity from the contact behind the entry, when there is one.
    qbwin::HRESULT LookupContact(qbwin::IDispatch* object, CRecipID& identity);
    // The message body part, then the accepted attachments; refused display names are joined
    // with ",". The body part stays whatever fails later.
    qbwin::HRESULT CollectAttachments(qbwin::IDispatch* mail, OpSendDoc& op, std::string& refused);

    int ToCount() const { return m_nToCount; }
    void CountTo() { ++m_nToCount; }

private:
    // The lists already expanded for the current recipient, by entry id.
    struct Expansion {
        std::set<std::string> lists;
        int depth = 0;
    };

    qbwin::HRESULT Expand(qbwin::IDispatch* object, CRecipID& identity, qbwin::LONG type, OpSendDoc& op, int& found,
                          bool topLevel, Expansion& expansion);
    qbwin::HRESULT ExpandList(qbwin::IDispatch* list, qbwin::LONG type, OpSendDoc& op, int& found,
                              Expansion& expansion);
    // One attachment judged and, when accepted, added; S_FALSE when it is passed over.
    qbwin::HRESULT CollectAttachment(qbwin::IDispatch* attachment, OpSendDoc& op, std::string& refused);

    qbwin::IDispatch* m_pApplication;
    int m_nToCount = 0;
    qbwin::Variant m_vtAttachments;
};

// One record when the entry has an SMTP address (its own, or an Exchange address's primary
// SMTP address); raises the collector's To count for a To record. Answers the last read.
qbwin::HRESULT AddRecipientFromEntry(qbwin::IDispatch* entry, CSendCollector& collector, const CRecipID& identity,
                                     qbwin::LONG type, OpSendDoc& op, int& found);

// "Ann Lee (ann@example.test)" becomes "Ann Lee": a name holding an address is cut at its
// first "[", else "(", else "<", and trailing blanks go.
void TrimAddressSuffix(std::string& name);

// Whether the extension is one of the comma-separated entries of the list (blanks around an
// entry ignored, letter case too); "*" alone accepts every extension but an empty one.
bool ExtensionListed(std::string_view list, std::string_view extension, bool starAcceptsAll);

// A signature image: an attachment of a SigAttachTypes extension (or none) smaller than
// SigAttachSize bytes. Saves the part's temporary copy to measure it; the copy stays.
bool IsSignatureImage(CBodyPart& part, std::string_view extension);
