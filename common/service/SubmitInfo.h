// The choices of one submission, filled by the logon, the wizard and the send command.
#pragma once

#include <string>

class CTemplate;

struct CSubmitInfo {
    std::string UserName;
    std::string ContextIdentifier;
    std::string DocumentName;
    std::string OrderNumber;
    std::string ExpirationDate;  // "%Y-%m-%d"
    std::string Password;
    int ShowReceipt = 1;
    CTemplate* Template = nullptr;  // not owned: the send command deletes it
    int DueDays = 30;
};
