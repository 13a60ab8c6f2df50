// Signing templates and their parameters, as the service lists them. Texts are kept exactly
// as the service sent them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class CTemplateParam {
public:
    CTemplateParam() = default;
    CTemplateParam(const CTemplateParam&) = default;
    // A copy takes the source's choices in place of its own.
    CTemplateParam& operator=(const CTemplateParam&) = default;

    std::string Name;
    std::string Value;
    std::string PrevValue;
    std::string Tag;
    std::string Type = "Text";
    std::string Prompt;
    std::string DefaultValue;
    std::string Regex;
    std::string ValidationMessage;
    std::int32_t Required = 0;
    std::int32_t Editable = 1;
    std::int32_t ListRow = -1;
    std::vector<std::string> Choices;
};

class CTemplate {
public:
    static constexpr int kMaxParams = 100;

    virtual ~CTemplate() = default;

    // Appends a parameter; past the hundredth one it is dropped and false is returned.
    bool AddParam(const CTemplateParam& param);

    std::string Id;
    std::string Name;
    std::string Description;
    std::string Tag;
    std::string CreationDate;
    std::string Accessibility;
    std::string Owner;
    std::string ImmediatePresentment;
    std::string PasswordRequired;
    std::string DocumentTemplateType;
    std::int32_t ParamCount = 0;
    std::array<CTemplateParam, kMaxParams> Params;
};
