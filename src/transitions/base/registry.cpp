#include "transitions/base/registry.h"

#include <cstdint>

#include "host/kernel/crt.h"
#include "platform/alloc.h"

TransitionRegistry* TransRegistry() {
    static TransitionRegistry registry;
    return &registry;
}

void TransRegistryInit(TransitionRegistry* registry) {
    registry->count = 0;
    registry->capacity = kRegistryCapacity;
    registry->familyCount = 0;
    registry->familyCapacity = kFamilyCapacity;
    registry->spare[0] = registry->spare[1] = 0;
    registry->entries = static_cast<RegistryEntry*>(PlatAlloc(sizeof(RegistryEntry) * kRegistryCapacity));
    registry->families = static_cast<TransitionFamily*>(PlatAlloc(sizeof(TransitionFamily) * kFamilyCapacity));
    // Without memory the registry stays empty and refuses additions.
    if (!registry->entries) registry->capacity = 0;
    if (!registry->families) registry->familyCapacity = 0;
}

void TransRegistryFree(TransitionRegistry* registry) {
    PlatFree(registry->entries);
    PlatFree(registry->families);
    registry->entries = nullptr;
    registry->families = nullptr;
    registry->count = registry->capacity = 0;
    registry->familyCount = registry->familyCapacity = 0;
}

void TransRegistryAddFamily(TransitionRegistry* registry, std::int32_t key, const char* name) {
    if (registry->familyCount >= registry->familyCapacity) return;
    registry->families[registry->familyCount++] = TransitionFamily{key, name};
}

void TransRegistryAdd(TransitionRegistry* registry, const TransitionClass* cls, std::int32_t hasDirections,
                      std::int32_t hasVariant2, std::int32_t idA, std::int32_t idB, std::int32_t idC,
                      std::int32_t idD, std::int32_t weight) {
    const std::int32_t ids[2][2] = {{idA, idC}, {idB, idD}};
    for (std::int32_t direction = 0; direction <= (hasDirections == 1 ? 1 : 0); ++direction) {
        for (std::int32_t variant = 1; variant <= (hasVariant2 == 1 ? 2 : 1); ++variant) {
            if (registry->count >= registry->capacity) return;
            RegistryEntry& e = registry->entries[registry->count++];
            e = RegistryEntry{};
            e.cls = cls;
            e.enabled = 1;
            e.direction = direction;
            e.variant = variant;
            e.family = registry->familyCount - 1;
            e.id = ids[direction][variant - 1];
            e.weight = e.weightCopy = weight;
        }
    }
}

const char* TransEntryName(const TransitionRegistry* registry, std::int32_t index) {
    if (index < 0 || index >= registry->count) return "";
    const RegistryEntry& e = registry->entries[index];
    return e.cls->GetName(e.direction, e.variant);
}

std::int32_t TransEntryResolve(const TransitionRegistry* registry, std::int32_t index) {
    if (index >= 0) return index;
    const std::int32_t family = -index - 1;
    for (std::int32_t i = 0; i < registry->count; ++i) {
        if (registry->entries[i].family == family) return i;
    }
    return 0;
}

Transition* TransEntryCreate(TransitionRegistry* registry, std::int32_t index) {
    index = TransEntryResolve(registry, index);
    if (index >= registry->count) return nullptr;
    const RegistryEntry& e = registry->entries[index];
    if (e.excluded) return nullptr;
    return TransCreate(e.cls, e.direction, e.variant);
}

namespace {

bool Eligible(const RegistryEntry& e) { return e.enabled && !e.excluded; }

}  // namespace

Transition* TransPickWeighted(TransitionRegistry* registry, std::int32_t* chosen) {
    *chosen = -1;
    std::int64_t sum = 0;
    for (std::int32_t i = 0; i < registry->count; ++i) {
        if (Eligible(registry->entries[i])) sum += registry->entries[i].priority;
    }
    std::int64_t r = 0;
    if (sum != 0) {
        const std::int64_t first = crt::rand();
        const std::int64_t second = crt::rand();
        r = (first * 32767 + second) % sum + 1;
    }
    std::int64_t running = 0;
    std::int32_t pick = -1;
    for (std::int32_t i = 0; i < registry->count; ++i) {
        const RegistryEntry& e = registry->entries[i];
        if (!Eligible(e) || e.failed) continue;
        running += e.priority;
        if (running >= r) {
            pick = i;
            break;
        }
    }
    if (pick < 0) return nullptr;
    for (std::int32_t i = 0; i < registry->count; ++i) {
        RegistryEntry& e = registry->entries[i];
        e.priority += crt::rand() % (e.weight + 1) + 1;
    }
    RegistryEntry& e = registry->entries[pick];
    e.priority = 0;
    e.useCount += 1;
    *chosen = pick;
    return TransCreate(e.cls, e.direction, e.variant);
}

void TransResetPriorities(TransitionRegistry* registry) {
    for (std::int32_t i = 0; i < registry->count; ++i) {
        RegistryEntry& e = registry->entries[i];
        e.priority = e.weight * e.weight;
    }
}

std::int32_t TransEntryIsEnabled(const TransitionRegistry* registry, std::int32_t index) {
    if (index < 0 || index >= registry->count) return 0;
    return Eligible(registry->entries[index]) ? 1 : 0;
}

void TransEntrySetEnabled(TransitionRegistry* registry, std::int32_t index, std::int32_t value) {
    if (index < 0 || index >= registry->count) return;
    registry->entries[index].enabled = value;
}

void TransFamilySetEnabled(TransitionRegistry* registry, std::int32_t family, std::int32_t value) {
    for (std::int32_t i = 0; i < registry->count; ++i) {
        if (registry->entries[i].family == family) TransEntrySetEnabled(registry, i, value);
    }
}

std::int32_t TransFamilyState(const TransitionRegistry* registry, std::int32_t family) {
    std::int32_t on = 0, off = 0;
    for (std::int32_t i = 0; i < registry->count; ++i) {
        const RegistryEntry& e = registry->entries[i];
        if (e.family != family) continue;
        (e.enabled ? on : off) += 1;
    }
    if (on == 0) return 0;
    return off == 0 ? 1 : 2;
}

std::int32_t TransEntryIndexOfId(const TransitionRegistry* registry, std::int32_t id) {
    for (std::int32_t i = 0; i < registry->count; ++i) {
        if (registry->entries[i].id == id) return i;
    }
    return -1;
}
