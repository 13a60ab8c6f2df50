// The installed gateway plug-ins: the classes of the gateway category and one record for
// each that could be created, in the category's order.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "gateway/GwInfo.h"
#include "qbwin/errors.h"

class CGwList {
public:
    CGwList() = default;
    ~CGwList();
    CGwList(const CGwList&) = delete;
    CGwList& operator=(const CGwList&) = delete;

    // Refills the CLSID strings from the category; the manager's error when it cannot be
    // asked (the strings are then empty).
    qbwin::HRESULT EnumGatewayClasses();
    // Starts afresh: discovers the classes and makes one record per gateway that is an
    // in-process member of the category and offers IGateway. The discovery's result.
    qbwin::HRESULT Load();
    void RemoveAll();

    std::vector<std::string> m_strCLSIDs;
    std::vector<std::unique_ptr<CGwInfo>> m_Records;
};
