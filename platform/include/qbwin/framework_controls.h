// The framework's control wrappers: each names a control window (usually bound with
// DDX_Control or made with Create) and turns the control's messages into calls.
#pragma once

#include <string>
#include <vector>

#include "qbwin/date_picker.h"
#include "qbwin/framework.h"

namespace qbwin {

class CStatic : public CWnd {
public:
    static const CRuntimeClass* GetThisClass() { return RuntimeClassOf<CStatic, CWnd>("CStatic"); }
    const CRuntimeClass* GetRuntimeClass() const override { return GetThisClass(); }
    bool Create(const char* text, DWORD style, const RECT& rect, CWnd* parent, int id = IDC_STATIC);
    HBITMAP SetBitmap(HBITMAP bitmap);
    HBITMAP GetBitmap() const;
};

class CButton : public CWnd {
public:
    static const CRuntimeClass* GetThisClass() { return RuntimeClassOf<CButton, CWnd>("CButton"); }
    const CRuntimeClass* GetRuntimeClass() const override { return GetThisClass(); }
    bool Create(const char* text, DWORD style, const RECT& rect, CWnd* parent, int id);
    int GetCheck() const;
    void SetCheck(int check);
    UINT GetState() const;
    void SetButtonStyle(UINT style, bool redraw = true);
};

class CEdit : public CWnd {
public:
    static const CRuntimeClass* GetThisClass() { return RuntimeClassOf<CEdit, CWnd>("CEdit"); }
    const CRuntimeClass* GetRuntimeClass() const override { return GetThisClass(); }
    bool Create(DWORD style, const RECT& rect, CWnd* parent, int id);
    void SetSel(int start, int end, bool noScroll = false);
    void GetSel(int& start, int& end) const;
    void ReplaceSel(const std::string& text);
    void LimitText(int limit = 0);
    bool SetReadOnly(bool readOnly = true);
};

class CListBox : public CWnd {
public:
    static const CRuntimeClass* GetThisClass() { return RuntimeClassOf<CListBox, CWnd>("CListBox"); }
    const CRuntimeClass* GetRuntimeClass() const override { return GetThisClass(); }
    int AddString(const std::string& text);
    int InsertString(int index, const std::string& text);
    int DeleteString(int index);
    void ResetContent();
    int GetCount() const;
    int GetCurSel() const;
    int SetCurSel(int index);
    std::string GetText(int index) const;
    int GetTextLen(int index) const;
    LPARAM GetItemData(int index) const;
    int SetItemData(int index, LPARAM data);
    int FindString(int start, const std::string& text) const;
    int FindStringExact(int start, const std::string& text) const;
    int SelectString(int start, const std::string& text);
};

class CComboBox : public CWnd {
public:
    static const CRuntimeClass* GetThisClass() { return RuntimeClassOf<CComboBox, CWnd>("CComboBox"); }
    const CRuntimeClass* GetRuntimeClass() const override { return GetThisClass(); }
    bool Create(DWORD style, const RECT& rect, CWnd* parent, int id);
    int AddString(const std::string& text);
    int InsertString(int index, const std::string& text);
    int DeleteString(int index);
    void ResetContent();
    int GetCount() const;
    int GetCurSel() const;
    int SetCurSel(int index);
    std::string GetLBText(int index) const;
    int GetLBTextLen(int index) const;
    LPARAM GetItemData(int index) const;
    int SetItemData(int index, LPARAM data);
    int FindString(int start, const std::string& text) const;
    int FindStringExact(int start, const std::string& text) const;
    int SelectString(int start, const std::string& text);
    void ShowDropDown(bool show = true);
    bool GetDroppedState() const;
    int SetItemHeight(int index, int height);
    void SetHorizontalExtent(int extent);
    bool LimitText(int limit);
};

class CProgressCtrl : public CWnd {
public:
    static const CRuntimeClass* GetThisClass() { return RuntimeClassOf<CProgressCtrl, CWnd>("CProgressCtrl"); }
    const CRuntimeClass* GetRuntimeClass() const override { return GetThisClass(); }
    bool Create(DWORD style, const RECT& rect, CWnd* parent, int id);
    void SetRange(short low, short high);
    void SetRange32(int low, int high);
    void GetRange(int& low, int& high) const;
    int SetPos(int position);
    int GetPos() const;
    int OffsetPos(int delta);
    int SetStep(int step);
    int StepIt();
};

class CDateTimeCtrl : public CWnd {
public:
    static const CRuntimeClass* GetThisClass() { return RuntimeClassOf<CDateTimeCtrl, CWnd>("CDateTimeCtrl"); }
    const CRuntimeClass* GetRuntimeClass() const override { return GetThisClass(); }
    bool Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    bool SetTime(const SYSTEMTIME* time);
    // A local time; false for one the calendar cannot show.
    bool SetTime(std::time_t time);
    // GDT_VALID with the value, GDT_NONE when cleared.
    DWORD GetTime(SYSTEMTIME* time) const;
    DWORD GetTime(std::time_t& time) const;
};

// Panes of a status bar: normal ones keep their width, a stretching one takes what is left.
inline constexpr UINT SBPS_NORMAL = 0x0000;
inline constexpr UINT SBPS_NOBORDERS = 0x0100;
inline constexpr UINT SBPS_POPOUT = 0x0200;
inline constexpr UINT SBPS_DISABLED = 0x04000000;
inline constexpr UINT SBPS_STRETCH = 0x08000000;
// The framework's ids of control bars; a status bar's own.
inline constexpr UINT AFX_IDW_CONTROLBAR_FIRST = 0xE800;
inline constexpr UINT AFX_IDW_CONTROLBAR_LAST = 0xE8FF;
inline constexpr UINT AFX_IDW_STATUS_BAR = 0xE801;
// The width a pane takes beyond its text width (its border on either side).
inline constexpr int kPaneBorder = 2 * kStatusBarBorder;

class CStatusBar : public CWnd {
public:
    static const CRuntimeClass* GetThisClass() { return RuntimeClassOf<CStatusBar, CWnd>("CStatusBar"); }
    const CRuntimeClass* GetRuntimeClass() const override { return GetThisClass(); }

    bool Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE | CCS_BOTTOM, UINT id = AFX_IDW_STATUS_BAR);
    // One pane per id, its text the id's string in the resource module (empty when none).
    bool SetIndicators(const UINT* ids, int count);
    int CommandToIndex(UINT id) const;
    UINT GetItemID(int index) const;
    int GetCount() const { return static_cast<int>(panes_.size()); }
    void SetPaneInfo(int index, UINT id, UINT style, int width);
    void GetPaneInfo(int index, UINT& id, UINT& style, int& width) const;
    bool SetPaneText(int index, const std::string& text, bool update = true);
    std::string GetPaneText(int index) const;
    // In the bar's client coordinates; empty for a pane the bar has no room for.
    void GetItemRect(int index, RECT* rect) const;

protected:
    void OnSize(UINT type, int width, int height) override;

private:
    struct Pane {
        UINT id = 0;
        UINT style = SBPS_NORMAL;
        int width = 0;
        std::string text;
    };
    // Right edges of the panes for the bar's width, sent to the control with the texts.
    void UpdateAllPanes();
    bool Has(int index) const { return index >= 0 && index < GetCount(); }

    std::vector<Pane> panes_;
};

// Lays the control bars among the window's children (ids from `first` to `last`) along its
// edges, as the framework's bar layout does.
void RepositionBars(CWnd& window, UINT first, UINT last);

}  // namespace qbwin
