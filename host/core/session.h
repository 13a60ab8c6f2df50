// What every object of one running client shares: its mailbox and address book, the options
// it was started with, the count of its live automation objects, and the failure switch that
// makes a member of a kind of object fail, so that a test reaches the error paths of a caller.
//
// Held by each object (shared), so an object that outlives the client still works on it.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host/store/address_book.h"
#include "host/store/mail_store.h"

namespace qbhost {

class Inspectors;

struct HostOptions {
    // HKEY_CLASSES_ROOT\Outlook.Application\CurVer, written at start-up.
    std::string curVer = "Outlook.Application.12";
    std::string version = "12.0.0.6423";
    bool explorer = true;   // an explorer window is open at start-up
    bool wordMail = false;  // mail windows are edited in the word processor
    bool offline = false;
    std::string mailboxDir;   // default <profile>/Mailbox
    std::string addressBook;  // default <profile>/addressbook.json
};

class Session {
public:
    explicit Session(HostOptions options);
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    HostOptions& Options() { return options_; }
    MailStore& Store() { return store_; }
    AddressBook& Book() { return book_; }

    // Every automation object of this client counts itself here while it lives.
    void ObjectCreated() { ++live_; }
    void ObjectDestroyed() { --live_; }
    int LiveObjects() const { return live_; }

    // Member of every object of that kind ("MailItem", "Recipients", ...) answers result;
    // S_OK removes the failure. Both names without regard to case.
    void FailMember(std::string_view kind, std::string_view member, qbwin::HRESULT result);
    std::optional<qbwin::HRESULT> FailureOf(std::string_view kind, std::string_view member) const;

    // The application's inspectors collection while it lives, for items that open or close
    // their windows. Not owned.
    Inspectors* inspectors = nullptr;

private:
    HostOptions options_;
    MailStore store_;
    AddressBook book_;
    int live_ = 0;
    std::map<std::string, qbwin::HRESULT, NoCase> failures_;
};

}  // namespace qbhost
