#include "transitions/base/trans_class.h"

Transition* TransCreate(const TransitionClass* cls, std::int32_t direction, std::int32_t variant) {
    return cls->Create(direction, variant);
}

void EngDescribe(Transition* transition, std::int32_t descriptor[kDescWords]) {
    transition->cls->Describe(transition, descriptor);
}
