#include "host/kernel/faults.h"

#include <map>
#include <mutex>

namespace host {
namespace {

struct Plan {
    int skip = 0;
    int count = 0;
};

struct Faults {
    std::mutex mutex;
    std::map<KernelFault, Plan> plans;
};

Faults& State() {
    static Faults* faults = new Faults;
    return *faults;
}

}  // namespace

void KernelAddFault(KernelFault kind, int skip, int count) {
    Faults& f = State();
    std::lock_guard<std::mutex> g(f.mutex);
    f.plans[kind] = Plan{skip, count};
}

void KernelClearFaults() {
    Faults& f = State();
    std::lock_guard<std::mutex> g(f.mutex);
    f.plans.clear();
}

bool KernelFaultHit(KernelFault kind) {
    Faults& f = State();
    std::lock_guard<std::mutex> g(f.mutex);
    auto it = f.plans.find(kind);
    if (it == f.plans.end()) return false;
    Plan& plan = it->second;
    if (plan.skip > 0) {
        --plan.skip;
        return false;
    }
    if (plan.count == 0) return false;
    if (plan.count > 0) --plan.count;
    return true;
}

}  // namespace host
