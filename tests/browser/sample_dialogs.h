// The sample dialogs of qb-web-sample: a form with a control of every kind (a progress bar
// that moves on its own, to show the page following a dialog as it changes), a two-page
// wizard and the add-in's error notice. Each runs modally and answers one line saying what the
// person left in it. UI thread only.
#pragma once

#include <string>

namespace websample {

std::string RunForm();
std::string RunWizard();
std::string RunNotice();

}  // namespace websample
