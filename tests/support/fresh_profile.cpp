#include "support/fresh_profile.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace qbtest {

FreshProfile::FreshProfile()
{
    std::string tmpl = (std::filesystem::temp_directory_path() / "qbtest-XXXXXX").string();
    if (!::mkdtemp(tmpl.data()))
        throw std::runtime_error("cannot create a test profile");
    dir_ = tmpl;
    profileEnv_ = std::make_unique<ScopedEnv>("QB_PROFILE", dir_);
}

FreshProfile::~FreshProfile()
{
    profileEnv_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string DataPath(const std::string& name)
{
    return std::string(QB_TEST_DATA_DIR) + "/" + name;
}

}  // namespace qbtest
