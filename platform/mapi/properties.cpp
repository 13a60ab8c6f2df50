#include "properties.h"

#include <cstring>

namespace qbwin {

namespace {

constexpr std::size_t kAlign = alignof(std::max_align_t);

// Lays out a copy in one block: run once without a base to learn the size, then with one.
class Layout {
public:
    explicit Layout(std::byte* base = nullptr) : base_(base) {}

    template <typename T>
    T* Take(std::size_t count)
    {
        used_ = (used_ + kAlign - 1) / kAlign * kAlign;
        T* const out = base_ ? reinterpret_cast<T*>(base_ + used_) : nullptr;
        used_ += count * sizeof(T);
        return out;
    }
    std::size_t Used() const { return used_; }

private:
    std::byte* base_;
    std::size_t used_ = 0;
};

bool IsScalar(ULONG type) { return type == PT_NULL || type == PT_LONG || type == PT_ERROR || type == PT_BOOLEAN; }

LPSTR CopyString(const char* from, Layout& layout)
{
    if (!from)
        return nullptr;
    const std::size_t size = std::strlen(from) + 1;
    char* const to = layout.Take<char>(size);
    if (to)
        std::memcpy(to, from, size);
    return to;
}

// MAPI_E_INVALID_PARAMETER for a type this module does not hand over.
SCODE CopyValue(const SPropValue& from, SPropValue* to, Layout& layout)
{
    const ULONG type = PROP_TYPE(from.ulPropTag);
    if (to)
        *to = from;
    if (IsScalar(type))
        return S_OK;
    if (type == PT_STRING8) {
        LPSTR copy = CopyString(from.Value.lpszA, layout);
        if (to)
            to->Value.lpszA = copy;
        return S_OK;
    }
    if (type == PT_BINARY) {
        BYTE* const bytes = layout.Take<BYTE>(from.Value.bin.cb);
        if (to) {
            if (from.Value.bin.cb)
                std::memcpy(bytes, from.Value.bin.lpb, from.Value.bin.cb);
            to->Value.bin.lpb = bytes;
        }
        return S_OK;
    }
    if (type == PT_MV_STRING8) {
        LPSTR* const strings = layout.Take<LPSTR>(from.Value.MVszA.cValues);
        for (ULONG i = 0; i < from.Value.MVszA.cValues; ++i) {
            LPSTR copy = CopyString(from.Value.MVszA.lppszA[i], layout);
            if (strings)
                strings[i] = copy;
        }
        if (to)
            to->Value.MVszA.lppszA = strings;
        return S_OK;
    }
    return MAPI_E_INVALID_PARAMETER;
}

SCODE CopyValues(int count, const SPropValue* from, Layout& layout, SPropValue** out)
{
    SPropValue* const to = layout.Take<SPropValue>(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        if (const SCODE sc = CopyValue(from[i], to ? &to[i] : nullptr, layout); FAILED(sc))
            return sc;
    }
    *out = to;
    return S_OK;
}

}  // namespace

SCODE ScDupPropset(int count, const SPropValue* props, LPALLOCATEBUFFER allocate, LPSPropValue* copy)
{
    if (!copy || !allocate || count < 0 || (count > 0 && !props))
        return MAPI_E_INVALID_PARAMETER;
    *copy = nullptr;
    Layout measure;
    SPropValue* unused = nullptr;
    if (const SCODE sc = CopyValues(count, props, measure, &unused); FAILED(sc))
        return sc;
    void* block = nullptr;
    if (const SCODE sc = allocate(static_cast<ULONG>(measure.Used()), &block); FAILED(sc))
        return sc;
    Layout fill(static_cast<std::byte*>(block));
    CopyValues(count, props, fill, copy);
    return S_OK;
}

namespace mapi_detail {

Property LongProperty(ULONG tag, LONG value) { return {tag, value}; }
Property StringProperty(ULONG tag, std::string value) { return {tag, std::move(value)}; }
Property BinaryProperty(ULONG tag, std::vector<BYTE> value) { return {tag, std::move(value)}; }
Property StringsProperty(ULONG tag, std::vector<std::string> value) { return {tag, std::move(value)}; }

const Property* FindProperty(const PropertyList& properties, ULONG tag)
{
    for (const Property& p : properties) {
        if (PROP_ID(p.tag) == PROP_ID(tag) && (PROP_TYPE(tag) == PT_UNSPECIFIED || PROP_TYPE(tag) == PROP_TYPE(p.tag)))
            return &p;
    }
    return nullptr;
}

namespace {

// SPropValues that point into the properties (and into strings, for the lists of strings),
// valid while both live: what ScDupPropset copies from.
struct View {
    std::vector<SPropValue> values;
    std::vector<std::vector<LPSTR>> stringLists;
    bool hasErrors = false;

    void Add(const Property& p)
    {
        SPropValue v;
        v.ulPropTag = p.tag;
        if (const auto* l = std::get_if<LONG>(&p.value)) {
            v.Value.l = *l;
        } else if (const auto* s = std::get_if<std::string>(&p.value)) {
            v.Value.lpszA = const_cast<char*>(s->c_str());
        } else if (const auto* b = std::get_if<std::vector<BYTE>>(&p.value)) {
            v.Value.bin = {static_cast<ULONG>(b->size()), const_cast<BYTE*>(b->data())};
        } else {
            auto& list = stringLists.emplace_back();
            for (const std::string& s : std::get<std::vector<std::string>>(p.value))
                list.push_back(const_cast<char*>(s.c_str()));
            v.Value.MVszA = {static_cast<ULONG>(list.size()), list.data()};
        }
        values.push_back(v);
    }
    void AddMissing(ULONG tag)
    {
        SPropValue v;
        v.ulPropTag = PROP_TAG(PT_ERROR, PROP_ID(tag));
        v.Value.err = MAPI_E_NOT_FOUND;
        values.push_back(v);
        hasErrors = true;
    }
};

}  // namespace

HRESULT HandOver(const PropertyList& properties, const SPropTagArray* tags, ULONG* count, LPSPropValue* values)
{
    if (!count || !values)
        return MAPI_E_INVALID_PARAMETER;
    *count = 0;
    *values = nullptr;
    View view;
    if (!tags) {
        for (const Property& p : properties)
            view.Add(p);
    } else {
        for (ULONG i = 0; i < tags->cValues; ++i) {
            if (const Property* p = FindProperty(properties, tags->aulPropTag[i]))
                view.Add(*p);
            else
                view.AddMissing(tags->aulPropTag[i]);
        }
    }
    if (const SCODE sc = ScDupPropset(static_cast<int>(view.values.size()), view.values.data(), MAPIAllocateBuffer,
                                      values);
        FAILED(sc))
        return sc;
    *count = static_cast<ULONG>(view.values.size());
    return view.hasErrors ? MAPI_W_ERRORS_RETURNED : S_OK;
}

}  // namespace mapi_detail

}  // namespace qbwin
