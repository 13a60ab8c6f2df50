#include "CommandGuard.h"

namespace {

// UI thread only, like every command.
int g_bCommandRunning = 0;

}  // namespace

CCommandGuard::CCommandGuard() : m_bHeld(!g_bCommandRunning)
{
    if (m_bHeld)
        g_bCommandRunning = 1;
}

CCommandGuard::~CCommandGuard()
{
    if (m_bHeld)
        g_bCommandRunning = 0;
}

bool CCommandGuard::CommandRunning() { return g_bCommandRunning != 0; }
