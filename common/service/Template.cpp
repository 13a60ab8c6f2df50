#include "service/Template.h"

bool CTemplate::AddParam(const CTemplateParam& param)
{
    if (ParamCount >= kMaxParams)
        return false;
    Params[static_cast<std::size_t>(ParamCount++)] = param;
    return true;
}
