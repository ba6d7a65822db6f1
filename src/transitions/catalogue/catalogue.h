// The transition catalogue: every choosable transition with its fixed id and
// weight, registered once at start-up family by family, reduced on machines
// with little memory for their screen size.
#pragma once

#include <cstdint>

#include "transitions/base/registry.h"

// Fills the process registry (initialising it first) and starts every
// priority at weight squared.
void TransBuildCatalogue();
// TransRegistryAdd on the process registry, ids as there.
void TransAddClass(const TransitionClass* cls, std::int32_t idA, std::int32_t idB, std::int32_t idC,
                   std::int32_t idD, std::int32_t hasDirections, std::int32_t hasVariant2, std::int32_t weight);
// The memory and screen gate: true for the full catalogue.
bool TransCatalogueIsFull(std::uint64_t totalPhysical, std::int32_t screenWidth, std::int32_t screenHeight);
