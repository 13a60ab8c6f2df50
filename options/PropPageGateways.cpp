// The page's gateway list: filled from the installed gateways, ticked by a click on a
// gateway's box, stored as Gateways.
#include "PropPage.h"
#include "qbwin/dialog.h"
#include "settings/Config.h"

using namespace qbwin;

namespace {

// State image indexes start at 1, because 0 means no state image; INDEXTOSTATEIMAGEMASK shifts
// them left 12 bits, so 1 becomes 0x1000 and 2 becomes 0x2000.
constexpr UINT kTickedBox = 1;
constexpr UINT kEmptyBox = 2;

// Shows the wait cursor while it lives.
class WaitCursor {
public:
    WaitCursor() : previous_(SetCursor(LoadCursor(HINSTANCE{}, IDC_WAIT))) {}
    ~WaitCursor() { SetCursor(previous_); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    HCURSOR previous_;
};

}  // namespace

void CPropPage::FillGatewayList()
{
    const WaitCursor wait;
    // The items go before Load runs, because Load destroys the records that their lParam points
    // to.
    m_ListCtrl.DeleteAllItems();
    m_bGatewaysListed = SUCCEEDED(m_GwList.Load());
    std::string enabled;
    CConfig().GetString("Gateways", enabled);
    for (const auto& record : m_GwList.m_Records) {
        // A plain substring search is enough: CLSID texts have one fixed length and carry braces,
        // so none is part of another.
        record->m_bEnabled = enabled.find(record->m_strCLSID) != std::string::npos ? 1 : 0;
        // Each item borrows its record's pointer and asks for its text and box on demand.
        // Insertion at index 0 puts each record above the last: A, B, C are listed as C, B, A.
        m_ListCtrl.InsertItem(LVIF_TEXT | LVIF_IMAGE | LVIF_STATE | LVIF_PARAM, 0, LPSTR_TEXTCALLBACK, 0,
                              LVIS_STATEIMAGEMASK, I_IMAGECALLBACK, reinterpret_cast<LPARAM>(record.get()));
    }
}

void CPropPage::OnGatewayGetDispInfo(NMHDR* header, LRESULT* result)
{
    *result = 0;
    auto* info = reinterpret_cast<NMLVDISPINFO*>(header);
    const auto* record = reinterpret_cast<const CGwInfo*>(info->item.lParam);
    if (!record)
        return;
    // A request for the image is answered with a state image chosen by m_bEnabled; iImage itself
    // is left alone.
    if (info->item.mask & LVIF_IMAGE) {
        info->item.mask |= LVIF_STATE;
        info->item.stateMask = LVIS_STATEIMAGEMASK;
        info->item.state = INDEXTOSTATEIMAGEMASK(record->m_bEnabled ? kTickedBox : kEmptyBox);
    }
    if ((info->item.mask & LVIF_TEXT) && info->item.iSubItem == 0 && info->item.pszText && info->item.cchTextMax > 0) {
        const std::string& name = record->m_strName;
        // One place is kept for the null: with cchTextMax 8, a name of 10 bytes is cut to 7.
        const std::size_t copied = std::min(name.size(), static_cast<std::size_t>(info->item.cchTextMax - 1));
        name.copy(info->item.pszText, copied);
        info->item.pszText[copied] = '\0';
    }
}

void CPropPage::OnGatewayClick(NMHDR*, LRESULT* result)
{
    *result = 0;
    const DWORD position = GetMessagePos();
    // The packed position is in screen coordinates and can be negative on a monitor left of or
    // above the main one, so the signed macros are needed.
    POINT point{GET_X_LPARAM(static_cast<LPARAM>(position)), GET_Y_LPARAM(static_cast<LPARAM>(position))};
    m_ListCtrl.ScreenToClient(&point);
    UINT flags = 0;
    const int item = m_ListCtrl.HitTest(point, &flags);
    if (item < 0 || flags != LVHT_ONITEMSTATEICON)
        return;
    auto* record = reinterpret_cast<CGwInfo*>(m_ListCtrl.GetItemData(item));
    if (!record)
        return;
    record->m_bEnabled = record->m_bEnabled ? 0 : 1;
    // Redrawing makes the list ask OnGatewayGetDispInfo again, which then picks the new box.
    m_ListCtrl.RedrawItems(item, item);
    SetDirty();
}

void CPropPage::SaveGateways()
{
    // A list that was not discovered whole would drop every gateway the user enabled.
    if (!m_bGatewaysListed)
        return;
    std::string enabled;
    for (const auto& record : m_GwList.m_Records)
        if (record->m_bEnabled)
            enabled += record->m_strCLSID + '\t';
    CConfig().SetString("Gateways", enabled);
}
