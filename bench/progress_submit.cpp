// A 1 MB submission through the progress dialog on real time, against its timer floor: each
// piece of the exchange runs from a one-shot 25 ms timer, so the run cannot take less than
// pieces x 25 ms. Prints each run, then the medians: wall time, the floor, their ratio and
// what each piece costs over its wait.
//
// Usage: progress_submit [runs]   (default 5; needs the sandbox program built)
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "DlgProgress.h"
#include "qbwin/dispatch_object.h"
#include "service/SubmitOps.h"
#include "service/Template.h"
#include "service/WebSvrAPI.h"
#include "settings/Config.h"
#include "support/child_process.h"
#include "support/file_attachment.h"
#include "support/random_file.h"
#include "support/sandbox_process.h"

namespace fs = std::filesystem;
using namespace qbwin;
using namespace qbbench;
using WallClock = std::chrono::steady_clock;

namespace {

const char* const kHost = "bench.quillbrook.test";
const char* const kUser = "ada.lindqvist@example.com";
const char* const kContext = "7c1e2f0a-3b5d-4e8f-9a21-6d4c0b8e1f35";
constexpr std::size_t kDocumentBytes = 1 << 20;

// The progress dialog, counting the timer waits it runs its pieces from.
class CountedProgress : public CDlgProgress {
public:
    int waits = 0;

protected:
    void OnTimer(UINT_PTR id) override
    {
        if (id == kStepTimer)
            ++waits;
        CDlgProgress::OnTimer(id);
    }
};

struct Run {
    bool ok = false;
    int pieces = 0;
    double seconds = 0;
};

Run SubmitOnce(const std::string& document)
{
    std::string url;
    CConfig().GetServiceUrl(url, kSubmitPath);
    if (OpenWebService(url) != S_OK)
        return {};
    CTemplate tmpl;
    tmpl.Id = "TPL-ACK";
    OpSendDoc op(url);
    op.m_Submit.UserName = kUser;
    op.m_Submit.ContextIdentifier = kContext;
    op.m_Submit.DocumentName = "Benchmark";
    op.m_Submit.Template = &tmpl;
    Variant attachment = Variant::Dispatch(new FileAttachment(document));
    op.m_BodyParts.push_back(std::make_unique<CBodyPart>(&attachment.Get(), 1, "bench.pdf", kAttachmentLabel));

    CountedProgress dialog;
    dialog.m_pOp = &op;
    const auto start = WallClock::now();
    const INT_PTR result = dialog.DoModal();
    const double seconds = std::chrono::duration<double>(WallClock::now() - start).count();
    CloseWebService();
    if (result != 1 || !dialog.m_bOk || op.m_hrStatus != S_OK) {
        std::fprintf(stderr, "the submission failed: %08x %s\n", static_cast<unsigned>(op.m_hrStatus),
                     op.m_strError.c_str());
        return {};
    }
    return {true, dialog.waits, seconds};
}

int Measure(const fs::path& work, int port, int runs)
{
    const std::string profile = (work / "profile").string();
    fs::create_directories(profile);
    ::setenv("QB_PROFILE", profile.c_str(), 1);
    ::setenv("QB_CONNECT_TO", (std::string(kHost) + ":80:127.0.0.1:" + std::to_string(port)).c_str(), 1);
    {
        CConfig config;
        config.SetString("Host", kHost);
        config.SetDword("SSL", 0);
    }
    const std::string document = (work / "doc-1").string();
    if (!WriteRandomFile(document, kDocumentBytes)) {
        std::fprintf(stderr, "cannot write %s\n", document.c_str());
        return 1;
    }

    std::printf("1 MB submissions through the progress dialog on real time (one warm-up, then %d runs)\n", runs);
    std::printf("%-6s %7s %9s %9s %8s %14s\n", "run", "pieces", "wall s", "floor s", "ratio", "over ms/piece");
    std::vector<double> walls, floors, ratios, overs;
    for (int i = 0; i <= runs; ++i) {
        const Run run = SubmitOnce(document);
        if (!run.ok || run.pieces == 0)
            return 1;
        const double floor = run.pieces * (kStepDelayMs / 1000.0);
        const double over = 1000.0 * (run.seconds - floor) / run.pieces;
        std::printf("%-6s %7d %9.3f %9.3f %7.3fx %14.3f\n", i ? std::to_string(i).c_str() : "warm", run.pieces,
                    run.seconds, floor, run.seconds / floor, over);
        if (i == 0)
            continue;
        walls.push_back(run.seconds);
        floors.push_back(floor);
        ratios.push_back(run.seconds / floor);
        overs.push_back(over);
    }
    std::printf("%-6s %7s %9.3f %9.3f %7.3fx %14.3f\n", "median", "", Median(walls), Median(floors), Median(ratios),
                Median(overs));
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::string work = (fs::temp_directory_path() / "qb-progress-bench-XXXXXX").string();
    if (!::mkdtemp(work.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    int rc = 1;
    {
        SandboxProcess peer(SandboxProcess::ExampleData(), work + "/storage");
        if (peer.port() == 0)
            std::fprintf(stderr, "the sandbox did not start\n");
        else
            rc = Measure(work, peer.port(), runs);
    }
    fs::remove_all(work);
    return rc;
}
