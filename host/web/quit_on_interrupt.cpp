/*
 * Blocks SIGINT and SIGTERM in the constructing thread and collects them with sigwait on a second
 * one, which turns each into a quit message.
 */
#include "host/web/quit_on_interrupt.h"

#include <pthread.h>

#include "qbwin/window.h"

namespace qbweb {

namespace {

sigset_t Interrupts()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

}  // namespace

QuitOnInterrupt::QuitOnInterrupt()
{
    const sigset_t interrupts = Interrupts();
    pthread_sigmask(SIG_BLOCK, &interrupts, &previous_);
    watcher_ = std::thread([this, interrupts] {
        int taken = 0;
        while (sigwait(&interrupts, &taken) == 0) {
            if (stopping_)
                return;
            signal_ = taken;
            // 128 plus the signal number is the shell's convention: SIGINT (2) gives 130.
            qbwin::PostQuitMessage(128 + taken);
        }
    });
}

QuitOnInterrupt::~QuitOnInterrupt()
{
    // Set before the signal is sent, so the woken watcher returns instead of posting a quit.
    stopping_ = true;
    pthread_kill(watcher_.native_handle(), SIGTERM);
    watcher_.join();
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace qbweb
