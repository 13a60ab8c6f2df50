#include "SyncItem.h"

#include "AddinModule.h"

CSyncItem::CSyncItem(int kind) : m_strAction(LoadAddinString(IDS_SYNC_COMPUTING)), m_nKind(kind) {}

bool CSyncItem::IsReceipt() const
{
    return !m_strToken.empty() && (m_nKind != kSyncTasks || !m_strDocumentId.empty());
}

bool CSyncItem::WantsSignedCopy() const
{
    return m_nStatus != kSyncFailed && !m_strDocumentId.empty() && !m_strToken.empty() && m_bCompleted &&
           m_strPdfPath.empty();
}
