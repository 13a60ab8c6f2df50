#include "host/sim/store_listing.h"

#include <algorithm>
#include <string>
#include <vector>

#include "host/core/host_object.h"
#include "host/store/records.h"
#include "qbwin/text.h"

namespace qbsim {

using qbhost::ItemRecord;

namespace {

std::string Field(const ItemRecord& item, const std::string& name)
{
    if (const auto it = item.properties.find(name); it != item.properties.end())
        return qbhost::TextOf(it->second);
    for (const qbhost::UserPropertyRecord& property : item.userProperties) {
        if (qbwin::text::EqualsNoCase(property.name, name))
            return qbhost::TextOf(property.value);
    }
    return {};
}

std::string Kind(const ItemRecord& item)
{
    const std::string messageClass = Field(item, "MessageClass");
    if (messageClass.ends_with(".Quillbrook"))
        return "receipt";
    switch (item.itemClass) {
    case qbhost::kClassMail:
        return "mail";
    case qbhost::kClassTask:
        return "task";
    case qbhost::kClassContact:
        return "contact";
    default:
        return "item";
    }
}

// The task's status as the client names it (olTaskStatus).
std::string TaskStatus(const std::string& number)
{
    static const char* const names[] = {"not started", "in progress", "complete", "waiting", "deferred"};
    const std::size_t n = number.size() == 1 && number[0] >= '0' && number[0] <= '4' ? number[0] - '0' : 5;
    return n < 5 ? names[n] : number.empty() ? "not started" : number;
}

// A receipt's document and status; a mail's addressees and its mark.
std::string Details(const ItemRecord& item)
{
    if (Kind(item) == "receipt") {
        std::string details =
            "document " + Field(item, "Quillbrook ID") + ", status " + TaskStatus(Field(item, "Status"));
        if (!Field(item, "Quillbrook PDF").empty())
            details += ", signed copy attached";
        return details;
    }
    std::string to;
    for (const qbhost::RecipientRecord& recipient : item.recipients) {
        if (recipient.type == qbhost::kTo)
            to += (to.empty() ? "" : "; ") + recipient.name;
    }
    std::string details = to.empty() ? "" : "to " + to;
    if (Field(item, "Quillbrook") == "True")
        details += std::string(details.empty() ? "" : ", ") + "sent for signature";
    return details;
}

void Row(std::ostream& out, const std::vector<std::string>& cells, const std::vector<std::size_t>& widths)
{
    for (std::size_t i = 0; i < cells.size(); ++i) {
        out << cells[i];
        if (i + 1 < cells.size())
            out << std::string(widths[i] - cells[i].size() + 2, ' ');
    }
    out << "\n";
}

}  // namespace

void ListStore(qbhost::MailStore& store, std::ostream& out)
{
    std::vector<std::vector<std::string>> rows = {{"folder", "kind", "subject", "attachments", "details"}};
    for (const qbhost::FolderRecord& folder : store.Folders()) {
        if (folder.items.empty())
            rows.push_back({folder.name, "-", "(empty)", "", ""});
        for (const std::shared_ptr<ItemRecord>& item : folder.items)
            rows.push_back({folder.name, Kind(*item), Field(*item, "Subject"), std::to_string(item->attachments.size()),
                            Details(*item)});
    }
    std::vector<std::size_t> widths(rows[0].size(), 0);
    for (const auto& row : rows) {
        for (std::size_t i = 0; i < row.size(); ++i)
            widths[i] = std::max(widths[i], row[i].size());
    }
    for (const auto& row : rows)
        Row(out, row, widths);
}

}  // namespace qbsim
