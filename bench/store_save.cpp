// One item's save in a mailbox of N tasks shaped like receipts (a body, dates, user properties
// and an attachment each): the whole document written atomically, flushed to the disk. Reported
// as time per save; it should grow with the bytes written, not with the work of re-encoding
// items that did not change. The mailbox is made once per N as a document and loaded.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "host/store/mail_store.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

json ReceiptTask(int number)
{
    const std::string id = "DOC-" + std::to_string(number);
    return {{"EntryID", "00000000" + std::string(32, 'A') + std::to_string(10000000 + number)},
            {"Class", qbhost::kClassTask},
            {"Properties",
             {{"Subject", "Receipt: Document " + std::to_string(number)},
              {"Body", "Sent for signature to ann@example.test; Bob Doe.\nDocument: " + id + "\n"},
              {"Status", 1},
              {"Categories", "Quillbrook"},
              {"MessageClass", "IPM.Task.Quillbrook"},
              {"DueDate", "2011-04-01 13:14:15"},
              {"StartDate", "2011-03-02 08:00:00"}}},
            {"UserProperties",
             json::array({{{"Name", "Quillbrook ID"}, {"Type", 1}, {"Value", id}},
                          {{"Name", "Quillbrook Token"}, {"Type", 1}, {"Value", std::string(40, 'f')}},
                          {{"Name", "eSigners"}, {"Type", 1}, {"Value", "ann@example.test; Bob Doe"}}})},
            {"Attachments", json::array({{{"FileName", "Document.msg"},
                                          {"DisplayName", "Document"},
                                          {"Type", 5},
                                          {"Position", 0},
                                          {"File", "0000abcd-Document.msg"}}})}};
}

// A profile folder of its own holding a mailbox of the given number of tasks.
struct Mailbox {
    explicit Mailbox(int tasks)
        : dir(fs::temp_directory_path() / ("store_save-" + std::to_string(::getpid()) + "-" + std::to_string(tasks)))
    {
        json items = json::array();
        for (int i = 0; i < tasks; ++i)
            items.push_back(ReceiptTask(i));
        const json document = {
            {"Format", 1},
            {"Store", std::string(32, 'A')},
            {"NextItem", tasks + 1},
            {"Folders", json::array({{{"Name", "Tasks"}, {"DefaultFolder", qbhost::kFolderTasks},
                                      {"DefaultItemType", qbhost::kTaskItemType}, {"Items", items}}})}};
        fs::create_directories(dir);
        std::ofstream(dir / "mailbox.json") << document.dump(2);
    }
    ~Mailbox() { fs::remove_all(dir); }

    fs::path dir;
};

void BM_SaveOneItem(benchmark::State& state)
{
    const Mailbox mailbox(static_cast<int>(state.range(0)));
    qbhost::MailStore store(mailbox.dir.string());
    if (qbwin::FAILED(store.Load())) {
        state.SkipWithError("the mailbox does not load");
        return;
    }
    qbhost::FolderRecord& tasks = *store.DefaultFolder(qbhost::kFolderTasks);
    const auto item = tasks.items.front();
    long round = 0;
    for (auto _ : state) {
        item->properties["PercentComplete"] = qbwin::Variant::I4(static_cast<qbwin::LONG>(++round % 100));
        if (qbwin::FAILED(store.SaveItem(item, tasks))) {
            state.SkipWithError("the save failed");
            return;
        }
    }
    state.counters["file_KiB"] = static_cast<double>(fs::file_size(mailbox.dir / "mailbox.json")) / 1024.0;
}

}  // namespace

BENCHMARK(BM_SaveOneItem)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
