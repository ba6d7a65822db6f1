#include "host/kernel/faults.h"

#include <atomic>
#include <map>
#include <mutex>

namespace host {
namespace {

struct Plan {
    int skip = 0;
    int count = 0;
};

struct Faults {
    // Whether any plan is in force, read before the lock so that calls pay
    // nothing while no fault is armed.
    std::atomic<bool> armed{false};
    std::mutex mutex;
    std::map<KernelFault, Plan> plans;  // spent plans are removed
};

Faults& State() {
    static Faults* faults = new Faults;
    return *faults;
}

}  // namespace

void KernelAddFault(KernelFault kind, int skip, int count) {
    Faults& f = State();
    std::lock_guard<std::mutex> g(f.mutex);
    if (count == 0) {
        f.plans.erase(kind);
    } else {
        f.plans[kind] = Plan{skip, count};
    }
    f.armed = !f.plans.empty();
}

void KernelClearFaults() {
    Faults& f = State();
    std::lock_guard<std::mutex> g(f.mutex);
    f.plans.clear();
    f.armed = false;
}

bool KernelFaultHit(KernelFault kind) {
    Faults& f = State();
    if (!f.armed.load(std::memory_order_acquire)) return false;
    std::lock_guard<std::mutex> g(f.mutex);
    auto it = f.plans.find(kind);
    if (it == f.plans.end()) return false;
    Plan& plan = it->second;
    if (plan.skip > 0) {
        --plan.skip;
        return false;
    }
    if (plan.count > 0 && --plan.count == 0) {
        f.plans.erase(it);
        f.armed = !f.plans.empty();
    }
    return true;
}

}  // namespace host
