// The collections an item offers (recipients, attachments, user properties) and the address
// entries behind recipients. Each is a view onto the item's record, made for each call as the
// client does; its elements find their record again on every call, so an element that was
// removed fails instead of answering for another.
#pragma once

#include "host/core/host_object.h"

namespace qbhost {

qbwin::ComPtr<qbwin::IDispatch> MakeRecipients(const std::shared_ptr<Session>& session,
                                               const std::shared_ptr<ItemRecord>& item);
qbwin::ComPtr<qbwin::IDispatch> MakeAttachments(const std::shared_ptr<Session>& session,
                                                const std::shared_ptr<ItemRecord>& item);
qbwin::ComPtr<qbwin::IDispatch> MakeUserProperties(const std::shared_ptr<Session>& session,
                                                   const std::shared_ptr<ItemRecord>& item);
// A recipient of no item (the namespace's current user).
qbwin::ComPtr<qbwin::IDispatch> MakeLoneRecipient(const std::shared_ptr<Session>& session, RecipientRecord recipient);
qbwin::ComPtr<qbwin::IDispatch> MakeAddressEntry(const std::shared_ptr<Session>& session, EntryRecord entry);

}  // namespace qbhost
