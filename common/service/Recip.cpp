#include "service/Recip.h"

void CRecipID::SetFullName(const char* text)
{
    if (!text)
        return;
    FullName = text;
    if (!FirstName.empty() && !LastName.empty())
        return;
    if (const auto comma = FullName.find(", "); comma != std::string::npos) {
        LastName = FullName.substr(0, comma);
        FirstName = FullName.substr(comma + 2);
        FullName = FirstName + " " + LastName;
    } else if (const auto space = FullName.find(' '); space != std::string::npos) {
        FirstName = FullName.substr(0, space);
        LastName = FullName.substr(space + 1);
    }
}
