// The sliding transitions (family ssSlides, all but the opening slides): the
// new picture, whole or in halves, slides in over the old one, which stays
// where it is and is covered; the closing slides bring the new picture in
// from both sides (or all four corners) to meet in the middle. Build puts
// the new picture with the black margin it drags along into slot 0 and the
// old picture into slot 1; each step is nothing but band-wise copies from
// slot 0 to the window; a repaint redraws black, the old picture and the
// part of the new picture that has slid in.
#pragma once

#include "transitions/command/command_base.h"

extern const CommandClass kSsSlideLRClass;
extern const CommandClass kSsSlideRLClass;
extern const CommandClass kSsSlideTBClass;
extern const CommandClass kSsSlideBTClass;
extern const CommandClass kSsDSlideLRClass;
extern const CommandClass kSsDSlideRLClass;
extern const CommandClass kSsDSlideTBClass;
extern const CommandClass kSsDSlideBTClass;
extern const CommandClass kSsSlideLTClass;
extern const CommandClass kSsSlideRTClass;
extern const CommandClass kSsSlideLBClass;
extern const CommandClass kSsSlideRBClass;
extern const CommandClass kSsSlideCloseHClass;
extern const CommandClass kSsSlideCloseVClass;
extern const CommandClass kSsSlideCloseCornersClass;
