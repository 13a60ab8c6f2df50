// A table over rows fixed when it is made (the session's snapshot of the book).
#include <algorithm>

#include "objects.h"

namespace qbwin::mapi_detail {

namespace {

constexpr ULONG TBL_ASYNC = 0x1;
constexpr ULONG TBL_BATCH = 0x2;

class Table final : public MapiObject<IMAPITable, IID_IMAPITable> {
public:
    Table(std::vector<PropertyList> rows, std::vector<ULONG> columns)
        : rows_(std::move(rows)), columns_(std::move(columns))
    {
        Show(std::nullopt);
    }

    HRESULT SetColumns(const SPropTagArray* columns, ULONG flags) override
    {
        if (!columns || columns->cValues == 0)
            return MAPI_E_INVALID_PARAMETER;
        if (flags & ~(TBL_ASYNC | TBL_BATCH))
            return MAPI_E_UNKNOWN_FLAGS;
        columns_.assign(columns->aulPropTag, columns->aulPropTag + columns->cValues);
        return S_OK;
    }

    HRESULT GetRowCount(ULONG flags, ULONG* count) override
    {
        if (!count)
            return MAPI_E_INVALID_PARAMETER;
        if (flags)
            return MAPI_E_UNKNOWN_FLAGS;
        *count = static_cast<ULONG>(visible_.size());
        return S_OK;
    }

    HRESULT SeekRow(BOOKMARK origin, LONG rows, LONG* sought) override
    {
        LONG start = 0;
        switch (origin) {
        case BOOKMARK_BEGINNING: start = 0; break;
        case BOOKMARK_CURRENT: start = static_cast<LONG>(cursor_); break;
        case BOOKMARK_END: start = static_cast<LONG>(visible_.size()); break;
        default: return MAPI_E_INVALID_BOOKMARK;
        }
        const LONG target = std::clamp<LONG>(start + rows, 0, static_cast<LONG>(visible_.size()));
        cursor_ = static_cast<std::size_t>(target);
        if (sought)
            *sought = target - start;
        return S_OK;
    }

    HRESULT Restrict(const SRestriction* restriction, ULONG flags) override
    {
        if (flags & ~(TBL_ASYNC | TBL_BATCH))
            return MAPI_E_UNKNOWN_FLAGS;
        if (!restriction) {
            Show(std::nullopt);
            return S_OK;
        }
        Filter filter;
        if (const HRESULT hr = ParseRestriction(*restriction, filter); FAILED(hr))
            return hr;
        Show(filter);
        return S_OK;
    }

    // Reading backwards is not offered.
    HRESULT QueryRows(LONG count, ULONG flags, LPSRowSet* rows) override
    {
        if (!rows)
            return MAPI_E_INVALID_PARAMETER;
        *rows = nullptr;
        if (count < 0)
            return MAPI_E_NO_SUPPORT;
        if (flags & ~TBL_NOADVANCE)
            return MAPI_E_UNKNOWN_FLAGS;
        const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(count), visible_.size() - cursor_);
        void* block = nullptr;
        if (const SCODE sc = MAPIAllocateBuffer(CbNewSRowSet(static_cast<ULONG>(n)), &block); FAILED(sc))
            return sc;
        auto* set = static_cast<SRowSet*>(block);
        set->cRows = 0;
        SizedColumns tags(columns_);
        for (std::size_t i = 0; i < n; ++i) {
            SRow& row = set->aRow[i];
            row = SRow{};
            const HRESULT hr = HandOver(rows_[visible_[cursor_ + i]], tags.get(), &row.cValues, &row.lpProps);
            if (FAILED(hr)) {
                FreeProws(set);
                return hr;
            }
            ++set->cRows;
        }
        if (!(flags & TBL_NOADVANCE))
            cursor_ += n;
        *rows = set;
        return S_OK;
    }

private:
    // The column tags as an SPropTagArray.
    class SizedColumns {
    public:
        explicit SizedColumns(const std::vector<ULONG>& tags) : words_(1 + tags.size())
        {
            words_[0] = static_cast<ULONG>(tags.size());
            std::copy(tags.begin(), tags.end(), words_.begin() + 1);
        }
        const SPropTagArray* get() const { return reinterpret_cast<const SPropTagArray*>(words_.data()); }

    private:
        std::vector<ULONG> words_;
    };

    void Show(const std::optional<Filter>& filter)
    {
        visible_.clear();
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            if (!filter || Matches(*filter, rows_[i]))
                visible_.push_back(i);
        }
        cursor_ = 0;
    }

    std::vector<PropertyList> rows_;
    std::vector<ULONG> columns_;
    std::vector<std::size_t> visible_;  // the rows the restriction keeps, in order
    std::size_t cursor_ = 0;
};

}  // namespace

ComPtr<IMAPITable> NewTable(std::vector<PropertyList> rows, std::vector<ULONG> columns)
{
    return ComPtr<IMAPITable>(new Table(std::move(rows), std::move(columns)));
}

}  // namespace qbwin::mapi_detail

namespace qbwin {

HRESULT HrQueryAllRows(IMAPITable* table, const SPropTagArray* columns, const SRestriction* restriction,
                       const SSortOrderSet* sortOrder, LONG limit, LPSRowSet* rows)
{
    if (!table || !rows)
        return MAPI_E_INVALID_PARAMETER;
    *rows = nullptr;
    if (sortOrder)
        return MAPI_E_NO_SUPPORT;
    if (columns) {
        if (const HRESULT hr = table->SetColumns(columns, 0); FAILED(hr))
            return hr;
    }
    if (restriction) {
        if (const HRESULT hr = table->Restrict(restriction, 0); FAILED(hr))
            return hr;
    }
    if (const HRESULT hr = table->SeekRow(BOOKMARK_BEGINNING, 0, nullptr); FAILED(hr))
        return hr;
    ULONG count = 0;
    if (const HRESULT hr = table->GetRowCount(0, &count); FAILED(hr))
        return hr;
    if (limit > 0 && count > static_cast<ULONG>(limit))
        return MAPI_E_TABLE_TOO_BIG;
    return table->QueryRows(static_cast<LONG>(count), 0, rows);
}

}  // namespace qbwin
