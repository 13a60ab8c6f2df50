// A command of the add-in's kind on a button: whether it may run is set by the test, and
// each run records the current item it found.
#pragma once

#include <string>
#include <vector>

#include "CmdBtn.h"
#include "Resource.h"
#include "automation/Dispatcher.h"

namespace addintest {

class TestButton final : public CCmdBtn {
public:
    explicit TestButton(unsigned faceId = IDB_SENDFACE, unsigned maskId = IDB_SENDMASK,
                        unsigned captionId = IDS_SENDBTN_CAPTION)
        : CCmdBtn(faceId, maskId, captionId)
    {
    }

    void SetFlags(int saveItem, int resolveRecipients)
    {
        m_bSaveItem = saveItem;
        m_bResolveRecipients = resolveRecipients;
    }

    bool CanExecute() override
    {
        ++asked;
        return allowed;
    }
    qbwin::HRESULT Execute() override
    {
        qbwin::Variant subject;
        CDispatcher::GetProperty(CDispatcher::ObjectIn(Item().Get()), u"Subject", subject.Put());
        std::string text;
        subject.ToText(text);
        runs.push_back({text, CDispatcher::ObjectIn(Recipients().Get()) != nullptr});
        return qbwin::S_OK;
    }

    struct Run {
        std::string subject;  // of the item held while it ran; empty without one
        bool heldRecipients;
    };
    bool allowed = true;
    int asked = 0;
    std::vector<Run> runs;
};

}  // namespace addintest
