// The mark of a mail sent for signature: its yes/no user property "Quillbrook", true. The
// item is not saved here; the send command closes it with saving.
#pragma once

#include "qbwin/com.h"

// S_OK when marked; otherwise the failing call's error, and the item is left unmarked.
qbwin::HRESULT MarkItem(qbwin::IDispatch* item);
