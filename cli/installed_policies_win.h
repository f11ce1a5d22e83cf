// installed_policies_win.h - the browser policies of browser_policies.h that
// this machine has: Chrome's, Edge's and Firefox's registry values (the
// machine's and the user's), Firefox's policies.json beside its program,
// and under Wine the Linux browsers' policy files through drive Z:.
#ifndef IDCARD_INSTALLED_POLICIES_WIN_H
#define IDCARD_INSTALLED_POLICIES_WIN_H

#include <vector>

#include "doctor_report.h"

namespace idcard {

std::vector<DoctorPolicy> installedBrowserPolicies();

}  // namespace idcard

#endif
