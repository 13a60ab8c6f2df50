// Type library registration: the keys written for a library's type library, removed exactly,
// both twice; "not registered" told apart; other versions kept; texts that cannot be read.
#include <gtest/gtest.h>

#include <string>

#include "qbwin/typelib.h"
#include "registry_dump.h"
#include "support/fresh_profile.h"

using namespace qbwin;

namespace {

using qbtest::DumpKey;

class TypeLib : public qbtest::ProfileTest {
protected:
    void SetUp() override
    {
        module_ = LoadLibrary(QB_REGISTRAR_TEST_LIBRARY);
        ASSERT_TRUE(module_);
        char path[4096];
        const DWORD length = GetModuleFileName(module_, path, sizeof path);
        path_.assign(path, length);
    }
    void TearDown() override
    {
        if (module_) {
            EXPECT_TRUE(FreeLibrary(module_));
        }
    }

    static std::string Registered() { return DumpKey(HKEY_CLASSES_ROOT, "TypeLib") + DumpKey(HKEY_CLASSES_ROOT, "Interface"); }

    HMODULE module_{};
    std::string path_;
};

TEST_F(TypeLib, RegisteredAndRemovedExactlyTwice)
{
    const std::string lib = "TypeLib\\{5B7E1C3D-2A4F-4E8B-9C61-7D0F3E2A1B45}";
    const std::string folder = path_.substr(0, path_.rfind('/') + 1);
    // The dual interface and the dispatch interface; not the plain one, not the class.
    const auto iface = [&](const std::string& iid, const std::string& name) {
        const std::string key = "Interface\\{8A2D4F61-3C5B-4E7A-B9D0-" + iid + "}";
        return key + "\n" + key + " [] 1 " + name + "\\0\n" +
               key + "\\ProxyStubClsid\n" + key + "\\ProxyStubClsid [] 1 {00020424-0000-0000-C000-000000000046}\\0\n" +
               key + "\\ProxyStubClsid32\n" + key + "\\ProxyStubClsid32 [] 1 {00020424-0000-0000-C000-000000000046}\\0\n" +
               key + "\\TypeLib\n" + key + "\\TypeLib [] 1 {5B7E1C3D-2A4F-4E8B-9C61-7D0F3E2A1B45}\\0\n" +
               key + "\\TypeLib [Version] 1 1.0\\0\n";
    };
    const std::string expected = "TypeLib\n" + lib + "\n" + lib + "\\1.0\n" +
                                 lib + "\\1.0 [] 1 RegistrarTest 1.0 Type Library\\0\n" +
                                 lib + "\\1.0\\0\n" + lib + "\\1.0\\0\\win64\n" + lib + "\\1.0\\0\\win64 [] 1 " + path_ + "\\0\n" +
                                 lib + "\\1.0\\FLAGS\n" + lib + "\\1.0\\FLAGS [] 1 0\\0\n" +
                                 lib + "\\1.0\\HELPDIR\n" + lib + "\\1.0\\HELPDIR [] 1 " + folder + "\\0\n" +
                                 "Interface\n" + iface("1F2E3A4B5C6D", "IRegistrarTest") +
                                 iface("1F2E3A4B5C6F", "DRegistrarEvents");
    for (int run = 1; run <= 2; ++run) {
        ASSERT_EQ(AtlRegisterTypeLib(module_), S_OK) << "run " << run;
        EXPECT_EQ(Registered(), expected) << "run " << run;
    }
    ASSERT_EQ(AtlUnRegisterTypeLib(module_), S_OK);
    EXPECT_EQ(Registered(), "TypeLib\nInterface\n");
    EXPECT_EQ(AtlUnRegisterTypeLib(module_), TYPE_E_REGISTRYACCESS) << "not registered, told apart";
    EXPECT_EQ(Registered(), "TypeLib\nInterface\n");
}

TEST_F(TypeLib, OtherVersionsAndInterfacesStay)
{
    TypeLibrary library;
    ASSERT_EQ(LoadTypeLibResource(module_, library), S_OK);
    TypeLibrary next = library;
    next.majorVersion = 0x10;
    next.types = {{TypeKind::Interface, "INext", *ParseGuid("{11111111-2222-3333-4444-555555555555}"), true, true, ""}};
    ASSERT_EQ(RegisterTypeLib(next, "/opt/next.so", ""), S_OK);
    ASSERT_EQ(AtlRegisterTypeLib(module_), S_OK);

    ASSERT_EQ(AtlUnRegisterTypeLib(module_), S_OK);
    const std::string lib = "TypeLib\\{5B7E1C3D-2A4F-4E8B-9C61-7D0F3E2A1B45}";
    EXPECT_EQ(DumpKey(HKEY_CLASSES_ROOT, lib + "\\1.0"), "");
    EXPECT_EQ(DumpKey(HKEY_CLASSES_ROOT, "Interface\\{8A2D4F61-3C5B-4E7A-B9D0-1F2E3A4B5C6D}"), "");
    EXPECT_EQ(DumpKey(HKEY_CLASSES_ROOT, lib + "\\10.0\\0\\win64"),
              lib + "\\10.0\\0\\win64\n" + lib + "\\10.0\\0\\win64 [] 1 /opt/next.so\\0\n")
        << "version 16.0, written in hex, stays";
    EXPECT_NE(DumpKey(HKEY_CLASSES_ROOT, "Interface\\{11111111-2222-3333-4444-555555555555}"), "");
    ASSERT_EQ(UnRegisterTypeLib(next.libid, 0x10, 0, 0, SYS_WIN64), S_OK);
    EXPECT_EQ(Registered(), "TypeLib\nInterface\n");
}

TEST_F(TypeLib, TextThatCannotBeRead)
{
    struct Case {
        std::string_view text;
        std::string_view error;
    };
    const Case cases[] = {
        {"", "line 1: there is no library line"},
        {"interface I {8A2D4F61-3C5B-4E7A-B9D0-1F2E3A4B5C6D}\n", "line 1: the library line comes first"},
        {"library L {5B7E1C3D-2A4F-4E8B-9C61-7D0F3E2A1B45}\n", "line 1: the library line is"},
        {"library L 5B7E1C3D 1.0\n", "line 1: '5B7E1C3D' is not a braced GUID"},
        {"library L {5B7E1C3D-2A4F-4E8B-9C61-7D0F3E2A1B45} 1\n", "line 1: a version is"},
        {"library L {5B7E1C3D-2A4F-4E8B-9C61-7D0F3E2A1B45} 1.70000\n", "line 1: a version is"},
        {"library L {5B7E1C3D-2A4F-4E8B-9C61-7D0F3E2A1B45} 1.0 \"help\n", "line 1: the help string has no closing quote"},
        {"library L {5B7E1C3D-2A4F-4E8B-9C61-7D0F3E2A1B45} 1.0 \"help\" more\n", "line 1: nothing may follow"},
        {"library L {5B7E1C3D-2A4F-4E8B-9C61-7D0F3E2A1B45} 1.0\nlibrary M {5B7E1C3D-2A4F-4E8B-9C61-7D0F3E2A1B45} 1.0\n",
         "line 2: a type library has one library line"},
        {"library L {5B7E1C3D-2A4F-4E8B-9C61-7D0F3E2A1B45} 1.0\n\ncoclass C {8A2D4F61-3C5B-4E7A-B9D0-1F2E3A4B5C6D} dual\n",
         "line 3: 'dual' is not an attribute of coclass"},
        {"library L {5B7E1C3D-2A4F-4E8B-9C61-7D0F3E2A1B45} 1.0\nmodule M\n", "line 2: a declaration is"},
    };
    for (const Case& c : cases) {
        TypeLibrary library;
        std::string error;
        EXPECT_EQ(ParseTypeLibrary(c.text, library, &error), TYPE_E_INVDATAREAD) << c.text;
        EXPECT_TRUE(error.starts_with(c.error)) << c.text << "\n  gave: " << error;
    }
    const HMODULE none = LoadLibrary(QB_RES_TEST_LIBRARY);
    ASSERT_TRUE(none);
    EXPECT_EQ(AtlRegisterTypeLib(none), TYPE_E_CANTLOADLIBRARY) << "a library without a type library";
    EXPECT_TRUE(FreeLibrary(none));
}

}  // namespace
