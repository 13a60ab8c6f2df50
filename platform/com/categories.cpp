// The standard component categories manager, as far as it reads: which classes implement
// a category, and which categories a class implements or requires. Categories are keys
// below HKEY_CLASSES_ROOT\CLSID\{clsid}\Implemented Categories and ...\Required Categories.
#include <algorithm>
#include <vector>

#include "com_internal.h"
#include "qbwin/com_object.h"

namespace qbwin {

namespace {

constexpr ULONG kAnyCategory = static_cast<ULONG>(-1);

// A snapshot of GUIDs, enumerated in order.
class GuidEnumerator final : public ComObject<IEnumGUID, IID_IEnumGUID> {
public:
    explicit GuidEnumerator(std::vector<GUID> items, std::size_t position = 0)
        : items_(std::move(items)), position_(position)
    {
    }

    HRESULT Next(ULONG count, GUID* items, ULONG* fetched) override
    {
        if (!items || (!fetched && count != 1))
            return E_POINTER;
        ULONG n = 0;
        while (n < count && position_ < items_.size())
            items[n++] = items_[position_++];
        if (fetched)
            *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG count) override
    {
        const std::size_t left = items_.size() - position_;
        position_ += std::min<std::size_t>(count, left);
        return count <= left ? S_OK : S_FALSE;
    }
    HRESULT Reset() override
    {
        position_ = 0;
        return S_OK;
    }
    HRESULT Clone(IEnumGUID** out) override
    {
        if (!out)
            return E_POINTER;
        ComPtr<IEnumGUID> clone(new GuidEnumerator(items_, position_));
        *out = clone.Detach();
        return S_OK;
    }

private:
    std::vector<GUID> items_;
    std::size_t position_;
};

HRESULT HandOut(std::vector<GUID> items, IEnumGUID** out)
{
    ComPtr<IEnumGUID> enumerator(new GuidEnumerator(std::move(items)));
    *out = enumerator.Detach();
    return S_OK;
}

// The sub-key names of HKEY_CLASSES_ROOT\path that are GUIDs; ERROR_FILE_NOT_FOUND when the
// key does not exist.
LONG GuidSubKeys(const std::string& path, std::vector<GUID>& out)
{
    out.clear();
    RegKey key;
    if (const LONG rc = key.Open(HKEY_CLASSES_ROOT, path, KEY_READ); rc != ERROR_SUCCESS)
        return rc;
    DWORD maxChars = 0;
    if (const LONG rc = RegQueryInfoKey(key.get(), nullptr, &maxChars, nullptr, nullptr, nullptr); rc != ERROR_SUCCESS)
        return rc;
    std::string name(maxChars + 1, '\0');
    for (DWORD index = 0;; ++index) {
        DWORD chars = maxChars + 1;
        const LONG rc = RegEnumKeyEx(key.get(), index, name.data(), &chars);
        if (rc == ERROR_NO_MORE_ITEMS)
            return ERROR_SUCCESS;
        if (rc != ERROR_SUCCESS)
            return rc;
        if (const auto guid = ParseGuid(std::string_view(name.data(), chars)))
            out.push_back(*guid);
    }
}

bool KeyExists(const std::string& path)
{
    RegKey key;
    return key.Open(HKEY_CLASSES_ROOT, path, KEY_QUERY_VALUE) == ERROR_SUCCESS;
}

bool Implements(const std::string& classKey, ULONG count, const CATID* categories)
{
    if (count == kAnyCategory)
        return true;
    return std::any_of(categories, categories + count, [&](const CATID& category) {
        return KeyExists(classKey + "\\Implemented Categories\\" + FormatGuid(category));
    });
}

// Every category the class requires is one the caller accepts.
bool RequirementsMet(const std::string& classKey, ULONG count, const CATID* accepted)
{
    if (count == kAnyCategory)
        return true;
    std::vector<GUID> required;
    GuidSubKeys(classKey + "\\Required Categories", required);
    return std::all_of(required.begin(), required.end(),
                       [&](const GUID& category) { return std::find(accepted, accepted + count, category) != accepted + count; });
}

bool ValidList(ULONG count, const CATID* list) { return count == 0 || count == kAnyCategory || list; }

class CategoriesManager final : public ComObject<ICatInformation, IID_ICatInformation> {
public:
    HRESULT EnumCategories(LCID, IEnumCATEGORYINFO** out) override
    {
        if (out)
            *out = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetCategoryDesc(REFCATID, LCID, LPOLESTR* out) override
    {
        if (out)
            *out = nullptr;
        return E_NOTIMPL;
    }

    HRESULT EnumClassesOfCategories(ULONG implementedCount, const CATID* implemented, ULONG requiredCount,
                                    const CATID* required, IEnumGUID** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (!ValidList(implementedCount, implemented) || !ValidList(requiredCount, required))
            return E_INVALIDARG;
        std::vector<GUID> classes, matching;
        if (const LONG rc = GuidSubKeys("CLSID", classes); rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND)
            return HRESULT_FROM_WIN32(rc);
        for (const GUID& clsid : classes) {
            const std::string classKey = com::ClassKeyPath(clsid);
            if (Implements(classKey, implementedCount, implemented) && RequirementsMet(classKey, requiredCount, required))
                matching.push_back(clsid);
        }
        return HandOut(std::move(matching), out);
    }

    HRESULT IsClassOfCategories(REFCLSID clsid, ULONG implementedCount, const CATID* implemented,
                                ULONG requiredCount, const CATID* required) override
    {
        if (!ValidList(implementedCount, implemented) || !ValidList(requiredCount, required))
            return E_INVALIDARG;
        const std::string classKey = com::ClassKeyPath(clsid);
        if (!KeyExists(classKey))
            return REGDB_E_CLASSNOTREG;
        return Implements(classKey, implementedCount, implemented) && RequirementsMet(classKey, requiredCount, required)
                   ? S_OK
                   : S_FALSE;
    }

    HRESULT EnumImplCategoriesOfClass(REFCLSID clsid, IEnumGUID** out) override
    {
        return CategoriesOf(clsid, "\\Implemented Categories", out);
    }
    HRESULT EnumReqCategoriesOfClass(REFCLSID clsid, IEnumGUID** out) override
    {
        return CategoriesOf(clsid, "\\Required Categories", out);
    }

private:
    static HRESULT CategoriesOf(REFCLSID clsid, const char* subKey, IEnumGUID** out)
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        const std::string classKey = com::ClassKeyPath(clsid);
        if (!KeyExists(classKey))
            return REGDB_E_CLASSNOTREG;
        std::vector<GUID> categories;
        if (const LONG rc = GuidSubKeys(classKey + subKey, categories); rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND)
            return HRESULT_FROM_WIN32(rc);
        return HandOut(std::move(categories), out);
    }
};

}  // namespace

HRESULT com::CategoriesManagerClassObject(REFIID iid, void** out)
{
    const ComPtr<IClassFactory> factory(new ClassFactory<CategoriesManager>);
    return factory->QueryInterface(iid, out);
}

}  // namespace qbwin
