// The sample gateway plug-in as the tests of its callers use it: its exports run the way an
// installer runs them, its settings written, and the notices it kept read back as XML. For
// binaries built with QB_SAMPLE_GATEWAY_PATH and the plugins folder on their include path.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "qbwin/com.h"
#include "qbwin/files.h"
#include "qbwin/profile.h"
#include "qbwin/registry.h"
#include "qbwin/xml.h"
#include "sample_gateway/SampleGateway.h"

namespace qbtest {

// Load, call, unload.
inline qbwin::HRESULT RunSampleGatewayExport(const char* name)
{
    void* handle = dlopen(QB_SAMPLE_GATEWAY_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return qbwin::CO_E_DLLNOTFOUND;
    auto* call = reinterpret_cast<qbwin::HRESULT (*)()>(dlsym(handle, name));
    const qbwin::HRESULT hr = call ? call() : qbwin::CO_E_ERRORINDLL;
    dlclose(handle);
    return hr;
}

// Its name, answer or failing mode.
inline void SetSampleGatewaySetting(std::string_view name, const std::string& value)
{
    using namespace qbwin;
    RegKey key;
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, samplegw::kSettingsKey, "", KEY_ALL_ACCESS), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueEx(key.get(), name, REG_SZ, reinterpret_cast<const std::uint8_t*>(value.c_str()),
                            static_cast<DWORD>(value.size() + 1)),
              ERROR_SUCCESS);
}

inline std::string SampleGatewayNoticePath(int n)
{
    return qbwin::profile::AppDataDir() + "/" + samplegw::kNoticeFolder + "/notice-" + std::to_string(n) + ".xml";
}

// The text inside the notice's element at the path: "" for an empty element, "<none>" for none.
inline std::string NoticeTextAt(const qbwin::xml::Document& notice, std::string_view path)
{
    const qbwin::xml::Node element = notice.Root().SelectSingleNode(path).node;
    const qbwin::xml::Node text = element ? element.FirstChild() : qbwin::xml::Node();
    return text ? text.Value().value_or("<none>") : element ? "" : "<none>";
}

// Every notice it kept, parsed as XML the way a gateway reads it; fails the test for one that
// does not parse.
inline std::vector<qbwin::xml::Document> SampleGatewayNotices()
{
    std::vector<qbwin::xml::Document> notices;
    for (int n = 1; qbwin::FileExists(SampleGatewayNoticePath(n)); ++n) {
        qbwin::xml::LoadResult loaded = qbwin::xml::Document::LoadFile(SampleGatewayNoticePath(n));
        EXPECT_TRUE(loaded) << SampleGatewayNoticePath(n) << ": " << loaded.error.reason << " at "
                            << loaded.error.offset;
        if (loaded)
            notices.push_back(std::move(*loaded.document));
    }
    return notices;
}

}  // namespace qbtest
