// The transition registry: every choosable transition as one entry (a class
// with one direction and one variant under a stable id, which show files
// store), grouped into families, and the weighted random choice in which
// entries that waited longer grow more likely.
#pragma once

#include <cstdint>

#include "transitions/base/trans_class.h"

struct RegistryEntry {
    const TransitionClass* cls = nullptr;
    std::int32_t enabled = 0;
    std::int32_t excluded = 0;
    std::int32_t failed = 0;       // Begin failed in the current run start
    std::int32_t direction = 0;
    std::int32_t variant = 1;
    std::int32_t family = 0;       // position of the family last added
    std::int32_t id = 0;
    std::int32_t weight = 0;
    std::int32_t weightCopy = 0;
    std::int32_t priority = 0;
    std::int32_t useCount = 0;
};

struct TransitionFamily {
    std::int32_t key = 0;
    const char* name = nullptr;
};

inline constexpr int kRegistryCapacity = 200;
inline constexpr int kFamilyCapacity = 50;

struct TransitionRegistry {
    RegistryEntry* entries = nullptr;
    std::int32_t count = 0;
    std::int32_t capacity = 0;
    TransitionFamily* families = nullptr;
    std::int32_t familyCount = 0;
    std::int32_t familyCapacity = 0;
    std::int32_t spare[2] = {};
};

// The one registry of the process.
TransitionRegistry* TransRegistry();

void TransRegistryInit(TransitionRegistry* registry);
void TransRegistryFree(TransitionRegistry* registry);
void TransRegistryAddFamily(TransitionRegistry* registry, std::int32_t key, const char* name);
// One entry per direction (0, then 1 when hasDirections) and within it per
// variant (1, then 2 when hasVariant2): ids a (0, 1), c (0, 2), b (1, 1), d (1, 2).
void TransRegistryAdd(TransitionRegistry* registry, const TransitionClass* cls, std::int32_t hasDirections,
                      std::int32_t hasVariant2, std::int32_t idA, std::int32_t idB, std::int32_t idC,
                      std::int32_t idD, std::int32_t weight);
// "" for an index outside the registry.
const char* TransEntryName(const TransitionRegistry* registry, std::int32_t index);
// A negative index names the first entry of family position -index - 1
// (entry 0 when that family has none). Null for an excluded entry.
Transition* TransEntryCreate(TransitionRegistry* registry, std::int32_t index);
// The entry index TransEntryCreate takes for an index below the count.
std::int32_t TransEntryResolve(const TransitionRegistry* registry, std::int32_t index);
// The weighted random choice; *chosen gets the index (-1 when none).
Transition* TransPickWeighted(TransitionRegistry* registry, std::int32_t* chosen);
void TransResetPriorities(TransitionRegistry* registry);
std::int32_t TransEntryIsEnabled(const TransitionRegistry* registry, std::int32_t index);
void TransEntrySetEnabled(TransitionRegistry* registry, std::int32_t index, std::int32_t value);
void TransFamilySetEnabled(TransitionRegistry* registry, std::int32_t family, std::int32_t value);
// 0 none enabled (or no entries), 1 all, 2 some.
std::int32_t TransFamilyState(const TransitionRegistry* registry, std::int32_t family);
// Index of the first entry with that id; -1 when none.
std::int32_t TransEntryIndexOfId(const TransitionRegistry* registry, std::int32_t id);
