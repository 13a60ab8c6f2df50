// The event interfaces the host's objects source, with the dispatch identifiers of their
// events as the client, the suite and the word processor number them. Every event of an
// interface is fired, also to sinks that handle only some: a sink answers the others with
// DISP_E_MEMBERNOTFOUND, which the source ignores.
#pragma once

#include "qbwin/com.h"

namespace qbhost {

// The client's application: ItemSend(Item, Cancel), OptionsPagesAdd(Pages).
extern const qbwin::IID IID_ApplicationEvents;
inline constexpr qbwin::DISPID kItemSend = 0xF002;
inline constexpr qbwin::DISPID kNewMail = 0xF003;
inline constexpr qbwin::DISPID kOptionsPagesAdd = 0xF005;
inline constexpr qbwin::DISPID kStartup = 0xF006;
inline constexpr qbwin::DISPID kQuit = 0xF007;

// An explorer: FolderSwitch(), BeforeFolderSwitch(NewFolder, Cancel), SelectionChange().
extern const qbwin::IID IID_ExplorerEvents;
inline constexpr qbwin::DISPID kFolderSwitch = 0xF002;
inline constexpr qbwin::DISPID kBeforeFolderSwitch = 0xF003;
inline constexpr qbwin::DISPID kSelectionChange = 0xF007;
inline constexpr qbwin::DISPID kExplorerClose = 0xF008;

// The inspectors collection: NewInspector(Inspector).
extern const qbwin::IID IID_InspectorsEvents;
inline constexpr qbwin::DISPID kNewInspector = 0xF001;

// An item: Open(Cancel), Write(Cancel), Close(Cancel).
extern const qbwin::IID IID_ItemEvents;
inline constexpr qbwin::DISPID kItemWrite = 0xF002;
inline constexpr qbwin::DISPID kItemOpen = 0xF003;
inline constexpr qbwin::DISPID kItemClose = 0xF004;

// The client's page collection that OptionsPagesAdd hands over.
extern const qbwin::IID IID_PropertyPages;

// A command-bar button: Click(Ctrl, CancelDefault).
extern const qbwin::IID IID_CommandBarButtonEvents;
inline constexpr qbwin::DISPID kClick = 1;

// The word processor's application: WindowActivate(Doc, Wn), WindowDeactivate(Doc, Wn).
extern const qbwin::IID IID_WordApplicationEvents2;
inline constexpr qbwin::DISPID kWindowActivate = 10;
inline constexpr qbwin::DISPID kWindowDeactivate = 11;

// A Cancel (or CancelDefault) argument: a Boolean passed by reference that sinks may set.
struct CancelFlag {
    qbwin::VARIANT_BOOL value = qbwin::VARIANT_FALSE;

    qbwin::Variant Ref()
    {
        qbwin::VARIANT v{};
        v.vt = qbwin::VT_BOOL | qbwin::VT_BYREF;
        v.pboolVal = &value;
        return qbwin::Variant::Copy(v);
    }
    bool Set() const { return value != qbwin::VARIANT_FALSE; }
};

}  // namespace qbhost
