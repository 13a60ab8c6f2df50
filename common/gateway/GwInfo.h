// One gateway plug-in: its name, its CLSID text, whether the user enabled it, and the live
// object. The record holds one reference to the object and gives it back when it goes.
#pragma once

#include <string>
#include <utility>

#include "gateway/IGateway.h"
#include "qbwin/com_ptr.h"

class CGwInfo {
public:
    // The add-in's record: the object comes from Load.
    CGwInfo() = default;
    // The options page's record: the page created the object and hands its reference over.
    explicit CGwInfo(qbwin::ComPtr<IGateway> gateway) : m_pGateway(std::move(gateway)) {}

    // Creates the object named by m_strCLSID and reads its name. Only in-process classes
    // registered in CATID_Gateway are created, since the CLSID comes from a user-writable
    // setting. Callers decide by m_pGateway: it is set even when the name could not be read.
    qbwin::HRESULT Load();

    std::string m_strName;
    std::string m_strCLSID;
    qbwin::BOOL m_bEnabled = 0;
    qbwin::ComPtr<IGateway> m_pGateway;
};
