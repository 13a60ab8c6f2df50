#include "PushPull.h"

#include <algorithm>
#include <chrono>

#include "AddinModule.h"
#include "MemberValues.h"
#include "Receipt.h"
#include "qbwin/text.h"
#include "service/StatusOps.h"
#include "settings/Config.h"

using namespace qbwin;

namespace {

constexpr LONG olByValue = 1;
constexpr LONG kAttachAtEnd = 65536;
constexpr LONG olTaskInProgress = 1;
constexpr LONG olTaskComplete = 2;
constexpr LONG olTaskDeferred = 4;

constexpr const char* kExpiredStatus = "Expired";
// Outlook's due date of a task that has none.
constexpr const char* kNoDueDate = "01/01/4501";

// The first failure of a run of independent writes, else the last result.
HRESULT Then(HRESULT sofar, HRESULT next) { return FAILED(sofar) ? sofar : next; }

void ReadText(IDispatch* item, LPCOLESTR name, std::string& field)
{
    std::string value;
    if (SUCCEEDED(GetMemberText(item, name, value)))
        field = std::move(value);
}

// MM/DD/YYYY of an automation date (days since 1899-12-30; the time of day is dropped).
std::string UsDateText(DATE date)
{
    using namespace std::chrono;
    const year_month_day day{sys_days{year{1899} / December / 30} + days{static_cast<long>(date)}};
    return text::Format("%02u/%02u/%04d", unsigned(day.month()), unsigned(day.day()), int(day.year()));
}

HRESULT FailureOf(const CWebSvrOp& op) { return FAILED(op.m_hrStatus) ? op.m_hrStatus : E_FAIL; }

// An expired receipt's subject: the marker in place of the receipt prefix, written once.
HRESULT MarkExpired(IDispatch* task)
{
    std::string subject;
    if (const HRESULT hr = GetMemberText(task, u"Subject", subject); FAILED(hr))
        return hr;
    const std::string marker = LoadAddinString(IDS_SYNC_EXPIRED);
    const std::string prefix = LoadAddinString(IDS_RECEIPT_SUBJECT) + ": ";
    if (subject.rfind(prefix, 0) == 0)
        subject.erase(0, prefix.size());
    if (subject.find(marker) != std::string::npos)
        return S_OK;
    return PutMember(task, u"Subject", Variant::String(marker + " " + subject));
}

}  // namespace

CPushPull::~CPushPull() = default;

int CPushPull::LoadItems(IDispatch* collection, int count, std::list<std::unique_ptr<CSyncItem>>& rows)
{
    int kept = 0;
    for (int i = 1; i <= count; ++i) {
        Variant index = Variant::I4(i);
        Variant item;
        if (FAILED(CallMethod(collection, u"Item", 1, &index.Get(), item.Put())) || !ObjectIn(item.Get()))
            continue;
        auto row = std::make_unique<CSyncItem>(m_nKind);
        ReadSyncItem(ObjectIn(item.Get()), row.get());
        if (!row->IsReceipt())
            continue;
        AddItem(row.get());
        rows.push_back(std::move(row));
        ++kept;
    }
    return kept;
}

void CPushPull::ReadSyncItem(IDispatch* item, CSyncItem* row)
{
    GetUserProperty(item, u"Quillbrook ID", row->m_strDocumentId);
    GetUserProperty(item, u"Quillbrook Token", row->m_strToken);
    GetUserProperty(item, u"Quillbrook PDF", row->m_strPdfPath);
    ReadText(item, u"EntryID", row->m_strEntryId);
    if (row->m_nKind == kSyncContacts) {
        ReadText(item, u"FullName", row->m_strName);
        ReadText(item, u"Email1Address", row->m_strEmail);
    } else if (row->m_nKind == kSyncTasks) {
        ReadText(item, u"Subject", row->m_strSubject);
        if (Variant due; SUCCEEDED(GetMemberAs(item, u"DueDate", VT_DATE, due))) {
            const std::string text = UsDateText(due.Get().date);
            row->m_strDueDate = text == kNoDueDate ? std::string() : text;
        }
    }
}

HRESULT CPushPull::MakeStatusOp(CSyncItem& row)
{
    std::string url;
    if (const HRESULT hr = CConfig().GetServiceUrl(url, kCheckStatusPath); FAILED(hr))
        return hr;
    if (row.m_strDocumentId.empty() || row.m_strToken.empty())
        return E_INVALIDARG;
    auto op = std::make_unique<OpReqStat>(url);
    op->m_Credentials = m_Credentials;
    op->m_strDocumentId = row.m_strDocumentId;
    op->m_strAuthToken = row.m_strToken;
    SetCurrentOp(std::move(op));
    return S_OK;
}

HRESULT CPushPull::MakePdfOp(CSyncItem& row)
{
    std::string url;
    if (const HRESULT hr = CConfig().GetServiceUrl(url, kSignedCopyPath); FAILED(hr))
        return hr;
    if (row.m_strDocumentId.empty() || row.m_strToken.empty())
        return E_INVALIDARG;
    // The values come from the task, which anyone may edit: encoded, never taken as a format.
    auto op = std::make_unique<OpReqPDF>(FormatSignedCopyUrl(url, row.m_strDocumentId, row.m_strToken));
    op->m_Credentials = m_Credentials;
    op->m_strDocumentId = row.m_strDocumentId;
    op->m_strAuthToken = row.m_strToken;
    SetCurrentOp(std::move(op));
    return S_OK;
}

void CPushPull::DropOp()
{
    if (CWebSvrOp* op = CurrentOp())
        op->CloseRequest();
    SetCurrentOp(nullptr);
}

HRESULT CPushPull::LookUpItem(const CSyncItem& row, IDispatch*& item)
{
    if (row.m_strEntryId.empty())
        return E_INVALIDARG;
    m_vtItem.Reset();
    Variant id = Variant::String(row.m_strEntryId);
    if (const HRESULT hr = CallMethod(ObjectIn(m_vtNameSpace.Get()), u"GetItemFromID", 1, &id.Get(), m_vtItem.Put());
        FAILED(hr))
        return hr;
    item = ObjectIn(m_vtItem.Get());
    return item ? S_OK : E_FAIL;
}

HRESULT CPushPull::ApplyStatus(IDispatch* task, CSyncItem* row, const CEnvStat* status)
{
    if (!row || row->m_strDocumentId.empty() || !status)
        return E_INVALIDARG;
    if (!task)
        if (const HRESULT hr = LookUpItem(*row, task); FAILED(hr))
            return hr;
    const LONG percent = std::min<LONG>(status->PercentComplete, 100);
    const bool complete = percent == 100;
    if (complete)
        row->m_bCompleted = 1;
    // Case-sensitive, as the service writes it.
    const bool expired = status->StatusText == kExpiredStatus;
    const LONG state = expired ? olTaskDeferred : complete ? olTaskComplete : olTaskInProgress;

    HRESULT hr = PutMember(task, u"Complete", Variant::Bool(complete));
    hr = Then(hr, PutMember(task, u"PercentComplete", Variant::I4(percent)));
    hr = Then(hr, PutMember(task, u"Status", Variant::I4(state)));
    if (expired)
        hr = Then(hr, MarkExpired(task));
    return Then(hr, CallMethod(task, u"Save", 0, nullptr));
}

HRESULT CPushPull::AttachSignedPdf(CSyncItem* row, IDispatch* task, const OpReqPDF* op)
{
    if (!row || row->m_strDocumentId.empty() || !op)
        return E_INVALIDARG;
    if (!task)
        if (const HRESULT hr = LookUpItem(*row, task); FAILED(hr))
            return hr;
    if (const HRESULT hr = AddAttachment(task, op->m_strResponseFile, kSignedCopyName); FAILED(hr))
        return hr;
    // The path marks the copy as fetched: later runs only check the status.
    const HRESULT hr = SetUserProperty(task, u"Quillbrook PDF", op->m_strResponseFile);
    return Then(hr, CallMethod(task, u"Save", 0, nullptr));
}

HRESULT CPushPull::ApplyOp(CSyncItem& row)
{
    HRESULT hr = E_UNEXPECTED;
    if (const auto* pdf = dynamic_cast<const OpReqPDF*>(CurrentOp()))
        hr = AttachSignedPdf(&row, nullptr, pdf);
    else if (const auto* check = dynamic_cast<const OpReqStat*>(CurrentOp()))
        hr = ApplyStatus(nullptr, &row, &check->m_Status);
    if (SUCCEEDED(hr))
        row.m_strAction = LoadAddinString(IDS_SYNC_TASK_UPDATED);
    return hr;
}

HRESULT CPushPull::ApplyResult(CSyncItem& row, int opResult)
{
    HRESULT hr = S_OK;
    if (const CWebSvrOp* op = CurrentOp()) {
        hr = opResult && SUCCEEDED(op->m_hrStatus) ? ApplyOp(row) : FailureOf(*op);
        DropOp();
    }
    if (row.m_nStatus != kSyncFailed)
        row.m_nStatus = FAILED(hr) ? kSyncFailed : kSyncUpdated;
    return hr;
}

HRESULT CPushPull::StartSignedCopy(CSyncItem& row)
{
    if (!row.WantsSignedCopy())
        return S_FALSE;
    if (const HRESULT hr = MakePdfOp(row); FAILED(hr)) {
        row.m_nStatus = kSyncFailed;
        return hr;
    }
    row.m_bCompleted = 0;
    return S_OK;
}

HRESULT AddAttachment(IDispatch* item, const std::string& path, const std::string& displayName)
{
    Variant attachments;
    if (const HRESULT hr = CDispatcher::GetProperty(item, u"Attachments", attachments.Put()); FAILED(hr))
        return hr;
    // Add(Source, Type, Position, DisplayName), last argument first.
    Variant args[] = {Variant::String(displayName), Variant::I4(kAttachAtEnd), Variant::I4(olByValue),
                      Variant::String(path)};
    VARIANT raw[] = {args[0].Get(), args[1].Get(), args[2].Get(), args[3].Get()};
    return CDispatcher::CallMethod(CDispatcher::ObjectIn(attachments.Get()), u"Add", 4, raw);
}
