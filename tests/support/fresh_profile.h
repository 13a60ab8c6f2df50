// A fresh, empty profile directory for one test: $QB_PROFILE points at it while the object
// lives; the folder and everything in it go when it does.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/scoped_env.h"

namespace qbtest {

class FreshProfile {
public:
    FreshProfile();
    ~FreshProfile();
    FreshProfile(const FreshProfile&) = delete;
    FreshProfile& operator=(const FreshProfile&) = delete;

    const std::string& dir() const { return dir_; }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }

private:
    std::string dir_;
    std::unique_ptr<ScopedEnv> profileEnv_;
};

// Base fixture: each test runs on its own profile.
class ProfileTest : public ::testing::Test {
protected:
    FreshProfile profile_;
};

// Whole-file helpers for checking what a test wrote.
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);

// Path of a committed fixture below tests/data.
std::string DataPath(const std::string& name);

}  // namespace qbtest
