// Resources compiled into a library and found by its module handle and id: string tables,
// bitmaps with and without the 3-D grey remap, raw data, named types, and the errors of a
// missing id, type or module.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "qbwin/gdi.h"
#include "qbwin/global_memory.h"
#include "qbwin/resources.h"

using namespace qbwin;

namespace {

class Resources : public ::testing::Test {
protected:
    void SetUp() override
    {
        module_ = LoadLibrary(QB_RES_TEST_LIBRARY);
        ASSERT_TRUE(module_);
    }
    void TearDown() override
    {
        if (module_) {
            EXPECT_TRUE(FreeLibrary(module_));
        }
    }

    // The pixels of row y of a loaded bitmap.
    static std::vector<COLORREF> Row(HBITMAP bitmap, int y, int width)
    {
        const HDC dc = CreateCompatibleDC(HDC{});
        const HGDIOBJ previous = SelectObject(dc, bitmap);
        std::vector<COLORREF> row;
        for (int x = 0; x < width; ++x)
            row.push_back(GetPixel(dc, x, y));
        SelectObject(dc, previous);
        DeleteDC(dc);
        return row;
    }

    HMODULE module_;
};

TEST_F(Resources, ALibraryFindsItsOwnModule)
{
    using OwnModule = HMODULE (*)();
    const auto own = reinterpret_cast<OwnModule>(GetProcAddress(module_, "ResTestOwnModule"));
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own(), module_);
    EXPECT_EQ(GetModuleHandle("libres_test_library.so"), module_);
    char path[512];
    EXPECT_EQ(GetModuleFileName(module_, path, sizeof path), std::strlen(QB_RES_TEST_LIBRARY));
    EXPECT_STREQ(path, QB_RES_TEST_LIBRARY);
    EXPECT_EQ(GetModuleFileName(module_, path, 4), 4u) << "cut and terminated";
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(std::strlen(path), 3u);
    EXPECT_EQ(GetProcAddress(module_, "NoSuchExport"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
}

TEST_F(Resources, StringsAreReadByIdWithinTheBuffer)
{
    std::string text;
    ASSERT_TRUE(LoadString(module_, 2, text));
    EXPECT_EQ(text, "Line one\nLine \"two\"\ttabbed");

    struct Case {
        UINT id;
        int size;
        int copied;
        const char* text;
    } cases[] = {
        {1, 64, 10, "Quillbrook"},
        {1, 11, 10, "Quillbrook"},
        {1, 5, 4, "Quil"},
        {3, 4, 2, "Gr"},  // "ü" takes two bytes and does not fit
        {3, 64, 7, "Grüße"},
    };
    for (const Case& c : cases) {
        char buffer[64];
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(LoadString(module_, c.id, buffer, c.size), c.copied) << c.id << "/" << c.size;
        EXPECT_STREQ(buffer, c.text);
    }
    char buffer[8] = "keep";
    EXPECT_EQ(LoadString(module_, 99, buffer, sizeof buffer), 0);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
    EXPECT_FALSE(LoadString(module_, 99, text));
}

TEST_F(Resources, DataIsFoundByTypeAndNameAndAMissingOneFails)
{
    const HRSRC png = FindResource(module_, 201, RT_RCDATA);
    ASSERT_TRUE(png);
    const auto* bytes = static_cast<const unsigned char*>(LockResource(LoadResource(module_, png)));
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(SizeofResource(module_, png), 70u);
    EXPECT_EQ(std::memcmp(bytes, "\x89PNG", 4), 0);
    EXPECT_EQ(LoadResource(module_, png), LoadResource(module_, png)) << "one handle per resource";
    EXPECT_EQ(GlobalSize(LoadResource(module_, png)), 0u) << "no memory block of its own";

    const HRSRC script = FindResource(module_, "#301", "registry");
    ASSERT_TRUE(script);
    const auto* text = static_cast<const char*>(LockResource(LoadResource(module_, script)));
    EXPECT_EQ(std::string(text, SizeofResource(module_, script)), "HKCR\n{\n    NoRemove CLSID\n}\n");
    EXPECT_TRUE(FindResource(module_, "LOGO", RT_BITMAP)) << "names compare without case";

    struct Case {
        HMODULE module;
        ResourceName name;
        ResourceName type;
        LONG error;
    } cases[] = {
        {module_, 202, RT_RCDATA, ERROR_RESOURCE_NAME_NOT_FOUND},
        {module_, 201, RT_HTML, ERROR_RESOURCE_TYPE_NOT_FOUND},
        {module_, 1, RT_STRING, ERROR_RESOURCE_TYPE_NOT_FOUND},
        {HMODULE{}, 201, RT_RCDATA, ERROR_RESOURCE_DATA_NOT_FOUND},  // the test program has none
        {HMODULE{module_.value + 8}, 201, RT_RCDATA, ERROR_MOD_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SetLastError(ERROR_SUCCESS);
        EXPECT_FALSE(FindResource(c.module, c.name, c.type));
        EXPECT_EQ(GetLastError(), c.error);
    }
}

TEST_F(Resources, ResourcesGoWithTheirLibrary)
{
    const HRSRC png = FindResource(module_, 201, RT_RCDATA);
    const HGLOBAL loaded = LoadResource(module_, png);
    ASSERT_TRUE(FreeLibrary(module_));
    const HMODULE gone = std::exchange(module_, HMODULE{});
    EXPECT_EQ(LockResource(loaded), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(FindResource(gone, 201, RT_RCDATA));
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    EXPECT_FALSE(FreeLibrary(gone));
}

TEST_F(Resources, BitmapsLoadAtTheDisplayDepthUnlessMonochrome)
{
    const std::size_t objects = GdiObjectCount();
    const HBITMAP mono = LoadBitmap(module_, 102);
    const HBITMAP colour = LoadBitmap(module_, 101);
    BITMAP info;
    ASSERT_TRUE(GetObject(mono, sizeof info, &info));
    EXPECT_EQ(info.bmBitsPixel, 1);
    EXPECT_EQ(info.bmHeight, 2);
    EXPECT_EQ(Row(mono, 0, 3), (std::vector<COLORREF>{RGB(0, 0, 0), RGB(255, 255, 255), RGB(0, 0, 0)}))
        << "the top row is stored last";
    ASSERT_TRUE(GetObject(colour, sizeof info, &info));
    EXPECT_EQ(info.bmBitsPixel, 32);
    EXPECT_EQ(Row(colour, 0, 2), (std::vector<COLORREF>{RGB(128, 128, 128), RGB(192, 192, 192)}));
    EXPECT_FALSE(LoadBitmap(module_, 999));
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
    DeleteObject(mono);
    DeleteObject(colour);
    EXPECT_EQ(GdiObjectCount(), objects);
}

TEST_F(Resources, TheClassicGreysOfAColourTableBecomeTheSystemColours)
{
    const HBITMAP mapped(LoadImage(module_, 101, IMAGE_BITMAP, 0, 0, LR_LOADMAP3DCOLORS));
    ASSERT_TRUE(mapped);
    EXPECT_EQ(Row(mapped, 0, 5), (std::vector<COLORREF>{GetSysColor(COLOR_3DSHADOW), GetSysColor(COLOR_3DFACE),
                                                        GetSysColor(COLOR_3DLIGHT), RGB(255, 0, 255),
                                                        RGB(191, 191, 191)}));
    DeleteObject(mapped);

    const HBITMAP noTable(LoadImage(module_, "Logo", IMAGE_BITMAP, 2, 1, LR_LOADMAP3DCOLORS | LR_CREATEDIBSECTION));
    ASSERT_TRUE(noTable);
    EXPECT_EQ(Row(noTable, 0, 2), (std::vector<COLORREF>{RGB(192, 192, 192), RGB(0x10, 0x20, 0x30)}))
        << "a bitmap without a colour table keeps its greys";
    BITMAP info;
    GetObject(noTable, sizeof info, &info);
    EXPECT_EQ(info.bmBitsPixel, 24) << "a DIB section keeps its depth";
    DeleteObject(noTable);

    EXPECT_FALSE(LoadImage(module_, 101, IMAGE_BITMAP, 10, 10, 0)) << "no stretching";
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
    EXPECT_FALSE(LoadImage(module_, 101, IMAGE_ICON, 0, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
}

}  // namespace
