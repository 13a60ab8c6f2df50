// The up-down date editor of a list cell (CDynamicListCtrl::ShowInPlaceDate). It starts at
// the target read as a month-first date (MM/DD/YYYY, local time) or at today, and writes the
// date back as MM/DD/YYYY whatever the picker shows.
#pragma once

#include <ctime>
#include <optional>
#include <string>

#include "InCellEditor.h"

class CInCellDate : public CInCellEditor<qbwin::CDateTimeCtrl> {
public:
    static const qbwin::CRuntimeClass* GetThisClass()
    {
        return qbwin::RuntimeClassOf<CInCellDate, qbwin::CDateTimeCtrl>("CInCellDate");
    }
    const qbwin::CRuntimeClass* GetRuntimeClass() const override { return GetThisClass(); }

    static CInCellDate* Open(CDynamicListCtrl& list, const qbwin::RECT& rect, std::string* target, int row, int column);

    // The local time a cell's text starts the editor at: the text as MM/DD/YYYY, or nothing.
    static std::optional<std::time_t> ReadCellDate(const std::string& text);
    // The date as the editor writes it: MM/DD/YYYY.
    static std::string WriteCellDate(const qbwin::SYSTEMTIME& date);

protected:
    int OnCreate(qbwin::CREATESTRUCT* create) override;
    std::string EditedText() const override;

private:
    CInCellDate(std::string* target, int row, int column);

    std::optional<std::time_t> m_tInitial;
};
