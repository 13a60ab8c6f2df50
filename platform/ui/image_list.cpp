// Image lists, headless: each holds a count of images of one size, named by a checked handle
// (slot index + 1 in the low 16 bits, the slot's generation above).
#include <map>

#include "qbwin/list_view.h"

namespace qbwin {

namespace {

struct ImageList {
    int cx = 0;
    int cy = 0;
    int count = 0;
};

struct Table {
    std::map<std::uint32_t, ImageList> lists;
    std::uint32_t next = 1;
};

// UI thread only, like the controls that use them.
Table& Lists()
{
    static Table table;
    return table;
}

ImageList* Find(HIMAGELIST list)
{
    const auto found = Lists().lists.find(list.value);
    if (found == Lists().lists.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return &found->second;
}

}  // namespace

HIMAGELIST ImageList_Create(int cx, int cy, UINT, int, int)
{
    if (cx <= 0 || cy <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return {};
    }
    const HIMAGELIST list{Lists().next++};
    Lists().lists[list.value] = ImageList{cx, cy, 0};
    return list;
}

bool ImageList_Destroy(HIMAGELIST list)
{
    if (!Find(list))
        return false;
    Lists().lists.erase(list.value);
    return true;
}

int ImageList_Add(HIMAGELIST list, HBITMAP images, HBITMAP)
{
    ImageList* found = Find(list);
    BITMAP info;
    if (!found || !GetObject(images, sizeof(info), &info))
        return -1;
    if (info.bmWidth < found->cx || info.bmWidth % found->cx != 0 || info.bmHeight != found->cy) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    const int first = found->count;
    found->count += info.bmWidth / found->cx;
    return first;
}

int ImageList_AddMasked(HIMAGELIST list, HBITMAP images, COLORREF)
{
    return ImageList_Add(list, images, HBITMAP{});
}

int ImageList_GetImageCount(HIMAGELIST list)
{
    const ImageList* found = Find(list);
    return found ? found->count : 0;
}

bool ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy)
{
    const ImageList* found = Find(list);
    if (!found || !cx || !cy)
        return false;
    *cx = found->cx;
    *cy = found->cy;
    return true;
}

bool ImageList_Remove(HIMAGELIST list, int index)
{
    ImageList* found = Find(list);
    if (!found || index < -1 || index >= found->count) {
        if (found)
            SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    found->count = index == -1 ? 0 : found->count - 1;
    return true;
}

HIMAGELIST ImageList_LoadBitmap(HINSTANCE module, ResourceName bitmap, int cx, int grow, COLORREF mask)
{
    const HBITMAP loaded = LoadBitmap(module, bitmap);
    BITMAP info;
    if (!loaded || !GetObject(loaded, sizeof(info), &info)) {
        if (loaded)
            DeleteObject(loaded);
        return {};
    }
    const HIMAGELIST list = ImageList_Create(cx, info.bmHeight, ILC_MASK, 0, grow);
    const bool added = list && ImageList_AddMasked(list, loaded, mask) >= 0;
    const LONG error = GetLastError();
    DeleteObject(loaded);
    if (!added) {
        if (list)
            ImageList_Destroy(list);
        SetLastError(error);
        return {};
    }
    return list;
}

}  // namespace qbwin
