#include <gtest/gtest.h>

#include "service/Template.h"

TEST(TemplateRecords, DefaultsOfAParameter)
{
    const CTemplateParam param;
    EXPECT_EQ(param.Type, "Text");
    EXPECT_EQ(param.Required, 0);
    EXPECT_EQ(param.Editable, 1);
    EXPECT_EQ(param.ListRow, -1);
    EXPECT_TRUE(param.Choices.empty());
}

TEST(TemplateRecords, CopyingAParameterReplacesItsChoices)
{
    CTemplateParam source;
    source.Name = "Amount";
    source.Required = 1;
    source.Choices = {"A", "B"};
    CTemplateParam target;
    target.Choices = {"C"};
    target = source;
    EXPECT_EQ(target.Choices, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(target.Name, "Amount");
    EXPECT_EQ(target.Required, 1);
    target = target;
    EXPECT_EQ(target.Choices.size(), 2u);
}

TEST(TemplateRecords, ATemplateKeepsTheFirstHundredParameters)
{
    CTemplate tmpl;
    for (int i = 0; i < 150; ++i) {
        CTemplateParam param;
        param.Name = "p" + std::to_string(i);
        EXPECT_EQ(tmpl.AddParam(param), i < CTemplate::kMaxParams);
    }
    EXPECT_EQ(tmpl.ParamCount, 100);
    EXPECT_EQ(tmpl.Params[99].Name, "p99");
}
