// CCmdBtn: one of the add-in's buttons on a command bar. It gives the Office control its
// caption, style, tag and face, sinks the control's Click and, on a click that is meant for
// it, runs its command on the current item through CanExecute and Execute, which each
// command overrides. The ribbon uses the same class without a bar: it fills in the
// application and the inspector mode and calls PrepareItem, Execute and ClearItem itself.
//
// Lifetime: the bar owns the button and deletes it directly; Create takes one reference on
// the sink for the connection it makes, which is never given back.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "EventHandler.h"

class CButtonPicture;
class CCmdBar;

class CCmdBtn : public CEventHandler {
public:
    CCmdBtn(unsigned faceId, unsigned maskId, unsigned captionId);
    ~CCmdBtn() override;

    // Puts the button on the bar: an existing control of the same caption is adopted (its
    // tag joined to ours), otherwise a new control is set up. On failure the button is off
    // the bar's list again and belongs to its creator.
    qbwin::HRESULT Create(CCmdBar* bar, int inspectorMode);
    // S_OK when the command is to run now, with the inspector's current item (and its
    // recipients) held; S_FALSE when the click was for another window's button. Nothing is
    // held after any answer but S_OK.
    qbwin::HRESULT PrepareItem(qbwin::IDispatch* control, bool checkTag);
    void ClearItem();

    // Whether the command may run at all; a refusal explains itself.
    virtual bool CanExecute() = 0;
    virtual qbwin::HRESULT Execute() { return qbwin::S_OK; }

    qbwin::HRESULT Attach(qbwin::IUnknown* control) override;
    qbwin::HRESULT OnEvent(qbwin::DISPID id, qbwin::DISPPARAMS* params) override;
    qbwin::REFIID GetEventIID() const override;

    void SetTag(std::string tag) { m_strTag = std::move(tag); }
    const std::string& Tag() const { return m_strTag; }
    void SetInspectorMode(int inspectorMode) { m_bInspectorMode = inspectorMode; }
    const qbwin::Variant& Item() const { return m_vtItem; }
    const qbwin::Variant& Recipients() const { return m_vtRecipients; }

protected:
    int m_bSaveItem = 1;
    int m_bResolveRecipients = 1;

private:
    qbwin::HRESULT PutOnBar(CCmdBar& bar, int inspectorMode);
    void AdoptControlTag(qbwin::IDispatch* control);
    qbwin::HRESULT SetupControl(qbwin::IDispatch* control, bool paste);
    qbwin::HRESULT SetFace(qbwin::IDispatch* control, bool paste);
    qbwin::HRESULT PasteFace(qbwin::IDispatch* control);
    qbwin::HRESULT PutPictures(qbwin::IDispatch* control);
    qbwin::HRESULT TakeCurrentItem(qbwin::IDispatch* control, bool checkTag);
    // The control's tag holds this button's tag.
    bool NamesThisButton(qbwin::IDispatch* control) const;
    // A click comes from the window in front: whether that is this button's (always, for a
    // button that works without a window).
    bool InOwnWindow() const;
    std::string Caption() const;

    qbwin::Variant m_vtRecipients;
    qbwin::Variant m_vtItem;
    std::unique_ptr<CButtonPicture> m_pFacePicture;
    std::unique_ptr<CButtonPicture> m_pMaskPicture;
    unsigned m_nCaptionId;
    unsigned m_nFaceId;
    unsigned m_nMaskId;
    qbwin::IDispatch* m_pOwner = nullptr;  // the bar's window; no reference taken
    std::string m_strTag;
    int m_bInspectorMode = 0;
};
