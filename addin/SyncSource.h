// What the sync command works on, read from the explorer before the sync dialog opens: the
// MAPI namespace, the current folder and its item type, and the collection to load, which is
// the selection, or in a task folder with nothing selected the folder's items. A contacts
// folder with nothing selected gives no collection.
#pragma once

#include "qbwin/com.h"
#include "qbwin/variant.h"

struct CSyncSource {
    qbwin::Variant nameSpace;
    qbwin::Variant folder;
    qbwin::Variant items;      // the folder's items
    qbwin::Variant selection;  // empty when there is nothing to load
    int count = 0;             // items in the selection
    int kind = 0;              // the folder's DefaultItemType: contacts or tasks
};

// E_INVALIDARG for a folder that holds neither tasks nor contacts; otherwise the failure of
// the first call that did not answer.
qbwin::HRESULT ReadSyncSource(qbwin::IDispatch* application, CSyncSource& out);

// The namespace says Outlook works offline. False when that cannot be asked.
bool IsOutlookOffline(qbwin::IDispatch* application);
