#include "Receipt.h"

#include <chrono>

#include "AddinModule.h"
#include "MemberValues.h"
#include "SavedCopies.h"
#include "qbwin/text.h"
#include "qbwin/time.h"
#include "qbwin/variant.h"
#include "settings/Config.h"

using namespace qbwin;

namespace {

constexpr LONG olTaskItem = 3;
constexpr LONG olTaskInProgress = 1;
constexpr LONG olSaveAsMsg = 3;
constexpr LONG olEmbeddedItem = 5;

// The automation date of an instant in local time: days since 1899-12-30, the time of day as
// the fraction.
DATE LocalDate(std::time_t instant)
{
    using namespace std::chrono;
    std::tm local{};
    localtime_r(&instant, &local);
    const sys_days day = year{local.tm_year + 1900} / month{static_cast<unsigned>(local.tm_mon + 1)} /
                         std::chrono::day{static_cast<unsigned>(local.tm_mday)};
    const auto days = (day - sys_days{year{1899} / December / 30}).count();
    return static_cast<double>(days) + (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) / 86400.0;
}

std::string LocalTimeText(std::time_t instant)
{
    std::tm local{};
    localtime_r(&instant, &local);
    char text[128] = {};
    std::strftime(text, sizeof text, "%c", &local);
    return text;
}

}  // namespace

void CReceiptAtom::GetStatusUrl(std::string& out) const
{
    std::string host;
    CConfig().LoadHost(host);
    out = text::Format("https://%s/Documents/DocumentDetails.aspx?0=%s&1=%s", host.c_str(), m_strDocumentId.c_str(),
                       m_strToken.c_str());
}

HRESULT CReceipt::AddItem(IDispatch* mail, std::string_view documentId, std::string_view token)
{
    auto atom = std::make_unique<CReceiptAtom>();
    atom->m_pMail = mail;
    atom->m_strDocumentId = documentId;
    atom->m_strToken = token;
    const HRESULT hr = GetMemberText(mail, u"Subject", atom->m_strSubject);
    if (FAILED(hr))
        atom->m_strSubject = kNoSubject;
    m_Atoms.push_front(std::move(atom));
    return hr;
}

bool CReceipt::SetDueDays(int days, std::time_t now)
{
    using namespace std::chrono;
    std::tm local{};
    if (!localtime_r(&now, &local))
        return false;
    // Calendar days, not multiples of 86,400 seconds: the time of day stays across a change
    // to or from daylight saving.
    const year_month_day due{sys_days{year{local.tm_year + 1900} / month{static_cast<unsigned>(local.tm_mon + 1)} /
                                      day{static_cast<unsigned>(local.tm_mday)}} +
                             std::chrono::days{days}};
    const auto instant = LocalFieldsToTime({static_cast<int>(due.year()), static_cast<int>(unsigned(due.month())),
                                            static_cast<int>(unsigned(due.day())), local.tm_hour, local.tm_min,
                                            local.tm_sec});
    if (!instant)
        return false;
    m_tDue = *instant;
    m_bDue = 1;
    return true;
}

void CReceipt::AppendRecipientNames(IDispatch* mail, LPCOLESTR field, std::string& signers)
{
    std::string names;
    if (SUCCEEDED(GetMemberText(mail, field, names)) && !names.empty())
        signers += (signers.empty() ? "" : "; ") + names;
}

void CReceipt::CreateOutlookItem(int show)
{
    if (m_Atoms.empty())
        return;
    const CReceiptAtom& atom = *m_Atoms.front();
    const std::string receiptSubject = LoadAddinString(IDS_RECEIPT_SUBJECT) + ": " + atom.m_strSubject;
    std::string signers;
    AppendRecipientNames(atom.m_pMail, u"To", signers);
    AppendRecipientNames(atom.m_pMail, u"CC", signers);
    CreateTask(receiptSubject, atom.m_strSubject, signers, atom, show);
}

void CReceipt::CreateTask(const std::string& receiptSubject, const std::string& subject, const std::string& signers,
                          const CReceiptAtom& atom, int show)
{
    const std::time_t now = std::time(nullptr);
    const std::string timeText = LocalTimeText(now);

    Variant type = Variant::I4(olTaskItem);
    Variant created;
    if (FAILED(CallMethod(m_pApplication, u"CreateItem", 1, &type.Get(), created.Put())))
        return;
    IDispatch* task = ObjectIn(created.Get());
    if (!task)
        return;

    if (!atom.m_strDocumentId.empty())
        SetUserProperty(task, u"Quillbrook ID", atom.m_strDocumentId);
    if (!atom.m_strToken.empty())
        SetUserProperty(task, u"Quillbrook Token", atom.m_strToken);
    if (!signers.empty())
        SetUserProperty(task, u"eSigners", signers);
    PutMember(task, u"Subject", Variant::String(receiptSubject));
    PutMember(task, u"Status", Variant::I4(olTaskInProgress));
    PutMember(task, u"Categories", Variant::String(LoadAddinString(IDS_RECEIPT_CATEGORY)));
    if (m_bDue)
        PutMember(task, u"DueDate", Variant::Date(LocalDate(m_tDue)));
    PutMember(task, u"StartDate", Variant::Date(LocalDate(now)));

    std::string url;
    atom.GetStatusUrl(url);
    SetUserProperty(task, u"Quillbrook URL", url);

    std::string body = LoadAddinString(IDS_RECEIPT_BODY);
    std::size_t at = 0;
    for (const std::string* value : {&timeText, static_cast<const std::string*>(&url)}) {
        if (at = body.find("%s", at); at == std::string::npos)
            break;
        body.replace(at, 2, *value);
        at += value->size();
    }
    if (!m_strExtraText.empty())
        body += "\n" + m_strExtraText;
    PutMember(task, u"Body", Variant::String(body));

    AttachMailCopy(subject, task, body.size());

    std::string messageClass;
    if (SUCCEEDED(GetMemberText(task, u"MessageClass", messageClass)) &&
        messageClass.find(kReceiptClassSuffix) == std::string::npos)
        PutMember(task, u"MessageClass", Variant::String(messageClass + kReceiptClassSuffix));
    if (show)
        CallMethod(task, u"Display", 0, nullptr);
    CallMethod(task, u"Save", 0, nullptr);
}

HRESULT CReceipt::AttachMailCopy(const std::string& subject, IDispatch* item, std::size_t bodyLength)
{
    std::string folder;
    if (const HRESULT hr = GetSentItemsFolder(folder); FAILED(hr))
        return hr;
    if (m_Atoms.empty() || !m_Atoms.front()->m_pMail)
        return S_OK;

    std::string path;
    if (const LONG rc = CreateSavedCopyFile(folder, subject, path); rc != ERROR_SUCCESS)
        return HRESULT_FROM_WIN32(rc);
    Variant args[] = {Variant::I4(olSaveAsMsg), Variant::String(path)};
    VARIANT saveArgs[] = {args[0].Get(), args[1].Get()};
    if (const HRESULT hr = CallMethod(m_Atoms.front()->m_pMail, u"SaveAs", 2, saveArgs); FAILED(hr)) {
        DeleteFile(path);  // the empty placeholder is no copy
        return hr;
    }

    Variant attachments;
    if (const HRESULT hr = GetProperty(item, u"Attachments", attachments.Put()); FAILED(hr))
        return hr;
    // Add(Source, Type, Position, DisplayName), last argument first.
    Variant addArgs[] = {Variant::String(subject), Variant::I4(static_cast<LONG>(bodyLength + 1)),
                         Variant::I4(olEmbeddedItem), Variant::String(path)};
    VARIANT raw[] = {addArgs[0].Get(), addArgs[1].Get(), addArgs[2].Get(), addArgs[3].Get()};
    return CallMethod(ObjectIn(attachments.Get()), u"Add", 4, raw);
}
