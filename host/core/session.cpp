#include "host/core/session.h"

#include "qbwin/profile.h"

namespace qbhost {

namespace {

std::string FailureKey(std::string_view kind, std::string_view member)
{
    return std::string(kind) + "." + std::string(member);
}

std::string MailboxDirOf(const HostOptions& options)
{
    return options.mailboxDir.empty() ? qbwin::profile::ProfileDir() + "/Mailbox" : options.mailboxDir;
}

}  // namespace

Session::Session(HostOptions options) : options_(std::move(options)), store_(MailboxDirOf(options_)) {}

void Session::FailMember(std::string_view kind, std::string_view member, qbwin::HRESULT result)
{
    if (result == qbwin::S_OK)
        failures_.erase(FailureKey(kind, member));
    else
        failures_[FailureKey(kind, member)] = result;
}

std::optional<qbwin::HRESULT> Session::FailureOf(std::string_view kind, std::string_view member) const
{
    if (failures_.empty())
        return std::nullopt;
    const auto it = failures_.find(FailureKey(kind, member));
    return it == failures_.end() ? std::nullopt : std::optional(it->second);
}

}  // namespace qbhost
