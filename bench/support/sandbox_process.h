// The sandbox program as a child process on a free loopback port, stopped (SIGTERM) when the
// object goes. Its memory is read from /proc while it runs.
#pragma once

#include <sys/types.h>

#include <string>

namespace qbbench {

class SandboxProcess {
public:
    // port() is 0 when the program did not start.
    SandboxProcess(const std::string& dataFile, const std::string& storage);
    ~SandboxProcess();
    SandboxProcess(const SandboxProcess&) = delete;
    SandboxProcess& operator=(const SandboxProcess&) = delete;

    int port() const { return port_; }
    // VmHWM and VmRSS of the program; -1 when they cannot be read.
    long HighWaterKiB() const { return StatusKiB("VmHWM:"); }
    long ResidentKiB() const { return StatusKiB("VmRSS:"); }

    // The sample accounts, templates and documents the examples ship.
    static std::string ExampleData();

private:
    long StatusKiB(const std::string& field) const;

    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace qbbench
