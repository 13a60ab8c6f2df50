#include "host/sim/web_mode.h"

#include <cstdio>

#include "host/web/quit_on_interrupt.h"
#include "host/web/web_display.h"
#include "qbwin/window.h"

namespace qbsim {

int ServeWeb(const ClientSettings& settings, std::string& error)
{
    // Taken before the client starts a thread, so that every thread leaves the signals to it.
    qbweb::QuitOnInterrupt interrupt;
    SimClient client;
    if (!client.Start(settings, error))
        return 2;
    int status = 0;
    {
        // The display goes before the client it shows.
        qbweb::WebDisplay web(client.host());
        if (!web.Start(error)) {
            error = "the web display cannot be served: " + error;
            status = 1;
        } else {
            std::printf("web display: %s\n", web.Url().c_str());
            std::fflush(stdout);
            qbwin::MSG msg;
            while (qbwin::GetMessage(&msg) > 0)  // until interrupted, or the client is closed
                qbwin::DispatchMessage(msg);
        }
    }
    client.Quit();
    return status;
}

}  // namespace qbsim
