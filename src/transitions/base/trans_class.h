// The transition class interface: the table of operations every transition
// class fills, the object a class creates, the 11-word descriptor a class
// reports and the 4 run parameters the engine hands it.
#pragma once

#include <cstdint>

struct Frame;
struct DisplayContext;
struct TransitionRun;
struct TransitionClass;

// Descriptor words (TransitionDescriptor, 11 words).
enum DescWord : int {
    DescDuration = 0,      // default duration in ms
    DescSteps = 1,         // steps per pass
    DescClassWord2 = 2,
    DescReverseOdd = 3,    // the second pass runs backwards
    DescClassWord4 = 4,
    DescPassMode = 5,      // 1: always one pass
    DescExtraSteps = 6,    // steps after the last pass
    DescDirection = 7,
    DescTwoPass = 8,       // 1 for variant 2
    DescWantsReduced = 9,
    DescSpare = 10,
};
inline constexpr int kDescWords = 11;

// Run parameter words (RunParameters, 4 words).
enum RunParam : int {
    ParamPasses = 0,
    ParamReverseOdd = 1,
    ParamDirection = 2,
    ParamDuration = 3,     // ms; -1 the class default
};
inline constexpr int kRunParams = 4;

// Every transition object begins with these two fields; the rest belongs to
// the kind.
struct Transition {
    const TransitionClass* cls = nullptr;
    std::int32_t mode = 0;
};

// Slots 0 to 11; the kinds extend the table with their own slots.
struct TransitionClass {
    const char* (*GetName)(std::int32_t direction, std::int32_t variant);
    std::int32_t commandBased;
    Transition* (*Create)(std::int32_t direction, std::int32_t variant);
    void (*Destroy)(Transition* transition);
    // 0 ready; anything else: this class cannot run here.
    std::int32_t (*Begin)(Transition* transition, std::int32_t mode, Frame* from, Frame* to,
                          DisplayContext* display, TransitionRun* run);
    void (*End)(Transition* transition);
    void (*Describe)(Transition* transition, std::int32_t descriptor[kDescWords]);
    void (*Draw)(Transition* transition, std::int32_t position, std::int32_t final, std::int32_t timed);
    void (*Configure)(Transition* transition, const std::int32_t parameters[kRunParams]);
    std::int32_t (*MapPosition)(Transition* transition, std::int32_t position);  // may be null
    void (*Finish)(Transition* transition, std::int32_t position);
    void (*Reset)(Transition* transition);  // may be null
};

// The class's Create; null when it gives none.
Transition* TransCreate(const TransitionClass* cls, std::int32_t direction, std::int32_t variant);
// The transition's Describe.
void EngDescribe(Transition* transition, std::int32_t descriptor[kDescWords]);
