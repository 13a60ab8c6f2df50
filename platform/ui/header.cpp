// The header control: the columns of a report list view, each a width, a text, a format and
// a value, laid side by side from the header's left edge.
#include <memory>
#include <string>
#include <vector>

#include "qbwin/list_view.h"
#include "ui_internal.h"

namespace qbwin::detail {

namespace {

struct HeaderItem {
    int width = 0;
    std::string text;
    int format = HDF_LEFT | HDF_STRING;
    LPARAM data = 0;
};

void Apply(HeaderItem& item, const HDITEM& in)
{
    if (in.mask & HDI_WIDTH)
        item.width = in.cxy;
    if ((in.mask & HDI_TEXT) && in.pszText)
        item.text = in.pszText;
    if (in.mask & HDI_FORMAT)
        item.format = in.fmt;
    if (in.mask & HDI_LPARAM)
        item.data = in.lParam;
}

void Fill(const HeaderItem& item, HDITEM& out)
{
    if (out.mask & HDI_WIDTH)
        out.cxy = item.width;
    if ((out.mask & HDI_TEXT) && out.pszText && out.cchTextMax > 0) {
        const std::size_t n = std::min(item.text.size(), static_cast<std::size_t>(out.cchTextMax - 1));
        item.text.copy(out.pszText, n);
        out.pszText[n] = '\0';
    }
    if (out.mask & HDI_FORMAT)
        out.fmt = item.format;
    if (out.mask & HDI_LPARAM)
        out.lParam = item.data;
}

}  // namespace

WindowProc MakeHeader()
{
    auto items = std::make_shared<std::vector<HeaderItem>>();
    return [items](HWND header, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        const int index = static_cast<int>(static_cast<std::intptr_t>(wParam));
        const int count = static_cast<int>(items->size());
        const bool has = index >= 0 && index < count;
        switch (message) {
        case HDM_GETITEMCOUNT:
            return count;
        case HDM_INSERTITEM: {
            const auto* in = reinterpret_cast<const HDITEM*>(lParam);
            if (!in || index < 0)
                return -1;
            const int at = std::min(index, count);
            HeaderItem item;
            Apply(item, *in);
            items->insert(items->begin() + at, std::move(item));
            InvalidateRect(header);
            return at;
        }
        case HDM_DELETEITEM:
            if (!has)
                return 0;
            items->erase(items->begin() + index);
            InvalidateRect(header);
            return 1;
        case HDM_GETITEM:
        case HDM_SETITEM: {
            auto* item = reinterpret_cast<HDITEM*>(lParam);
            if (!has || !item)
                return 0;
            if (message == HDM_GETITEM)
                Fill((*items)[static_cast<std::size_t>(index)], *item);
            else
                Apply((*items)[static_cast<std::size_t>(index)], *item);
            return 1;
        }
        case HDM_GETITEMRECT: {
            auto* rect = reinterpret_cast<RECT*>(lParam);
            if (!has || !rect)
                return 0;
            RECT client;
            GetClientRect(header, &client);
            int left = 0;
            for (int i = 0; i < index; ++i)
                left += (*items)[static_cast<std::size_t>(i)].width;
            *rect = RECT{left, 0, left + (*items)[static_cast<std::size_t>(index)].width, client.bottom};
            return 1;
        }
        default:
            return DefWindowProc(header, message, wParam, lParam);
        }
    };
}

}  // namespace qbwin::detail
