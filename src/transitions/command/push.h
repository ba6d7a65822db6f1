// The push transitions (family ssPushes): the new picture slides in from one
// side and pushes the old one out of the other, both moving together; the
// split pushes move two halves in opposite directions. One slot holds, at
// the eased position drawn so far, the new picture's strip of the side it
// enters from and the old picture elsewhere; each step draws only the newly
// revealed strip into it and copies it to the window rotated, band by band.
#pragma once

#include "transitions/command/command_base.h"

extern const CommandClass kSsPushLRClass;
extern const CommandClass kSsPushRLClass;
extern const CommandClass kSsPushTBClass;
extern const CommandClass kSsPushBTClass;
extern const CommandClass kSsSPushLRClass;
extern const CommandClass kSsSPushRLClass;
extern const CommandClass kSsSPushTBClass;
extern const CommandClass kSsSPushBTClass;
