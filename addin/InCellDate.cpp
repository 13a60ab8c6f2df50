#include "InCellDate.h"

#include <memory>

#include "DynamicListCtrl.h"
#include "qbwin/text.h"
#include "service/DateText.h"

using namespace qbwin;

CInCellDate::CInCellDate(std::string* target, int row, int column)
    : CInCellEditor(target, row, column), m_tInitial(ReadCellDate(target ? *target : std::string()))
{
}

CInCellDate* CInCellDate::Open(CDynamicListCtrl& list, const RECT& rect, std::string* target, int row, int column)
{
    std::unique_ptr<CInCellDate> editor(new CInCellDate(target, row, column));
    if (!editor->CreateOver(list, 0, DATETIMEPICK_CLASS, WS_BORDER | DTS_UPDOWN, rect))
        return nullptr;
    return editor.release();
}

std::optional<std::time_t> CInCellDate::ReadCellDate(const std::string& text)
{
    FILETIME midnight;
    if (text.empty() || !UsDateToFileTime(text.c_str(), midnight))
        return std::nullopt;
    return UnixFromFileTime(midnight);
}

std::string CInCellDate::WriteCellDate(const SYSTEMTIME& date)
{
    return text::Format("%02u/%02u/%04u", unsigned{date.wMonth}, unsigned{date.wDay}, unsigned{date.wYear});
}

int CInCellDate::OnCreate(CREATESTRUCT* create)
{
    if (CInCellEditor::OnCreate(create) == -1)
        return -1;
    if (!m_tInitial || !SetTime(*m_tInitial)) {
        SYSTEMTIME today;
        GetLocalTime(&today);
        SetTime(&today);
    }
    return 0;
}

// Month first whatever the picker's own format, since the value is read back month first.
std::string CInCellDate::EditedText() const
{
    SYSTEMTIME date;
    if (GetTime(&date) != GDT_VALID)
        return m_pTarget ? *m_pTarget : std::string();
    return WriteCellDate(date);
}
