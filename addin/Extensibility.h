// The interfaces through which the host drives the add-in's connection object: the add-in
// extensibility interface (connection, start-up, shut-down) and the ribbon extensibility
// interface (the custom UI). They are called through their vtables across the libraries, so
// both sides use the one definition the client publishes for its add-ins.
#pragma once

#include "host/addins/extensibility.h"

using qbhost::ext_ConnectMode;
using qbhost::ext_DisconnectMode;
using qbhost::IDTExtensibility2;
using IDTRibbonExtensibility = qbhost::IRibbonExtensibility;
using qbhost::ext_cm_Startup;
using qbhost::ext_dm_HostShutdown;
using qbhost::ext_dm_UserClosed;

using qbhost::IID_IDTExtensibility2;
using qbhost::IID_IRibbonExtensibility;
