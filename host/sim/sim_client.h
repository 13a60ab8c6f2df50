// The client as outlook-sim starts it, shared by its front ends: on the chosen profile (a
// fresh one from examples/ on first use), with the add-in registered and loaded, or one
// clear reason why not.
#pragma once

#include <memory>
#include <string>

#include "host/core/host.h"
#include "host/sim/sim_profile.h"

namespace qbsim {

inline constexpr const char* kAddinProgId = "Quillbrook.OutlookAddin";

struct ClientSettings {
    ProfileChoice profile;
    std::string examplesDir;
    qbhost::HostOptions host;
    bool requireAddin = true;  // the add-in must be registered and connect
};

// "Outlook.Application.<version>".
std::string CurVerOf(int version);

// Whether the Addins keys name the add-in so that it loads at start-up.
bool AddinRegistered();

class SimClient {
public:
    SimClient() = default;
    ~SimClient();
    SimClient(const SimClient&) = delete;
    SimClient& operator=(const SimClient&) = delete;

    // False with one line in error: no profile, the add-in not registered or not loaded,
    // the client's own failure to start.
    bool Start(const ClientSettings& settings, std::string& error);
    // Shuts the add-ins down and lets the client go; a second call does nothing.
    void Quit();

    qbhost::Host& host() const { return *host_; }
    bool Running() const { return static_cast<bool>(host_); }

private:
    std::unique_ptr<qbhost::Host> host_;
};

}  // namespace qbsim
