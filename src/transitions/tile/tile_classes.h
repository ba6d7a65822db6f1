// The tile transitions of the family ssRE: falling bars and squares,
// explosions, twirls, spirals, perspective zooms and corkscrews. Each class
// is the tile engine with its own name and scene script; a further class,
// "Rectangle slide right", is made but not registered.
#pragma once

#include "transitions/command/command_base.h"

extern const CommandClass kSsREFallingBarsClass;
extern const CommandClass kSsREFallingBarsReverseClass;
extern const CommandClass kSsREFallingSquaresClass;
extern const CommandClass kSsREExplodeClass;
extern const CommandClass kSsREExplode2Class;
extern const CommandClass kSsRETwirlClass;
extern const CommandClass kSsREImplodeClass;
extern const CommandClass kSsRERotateSourceOutClass;
extern const CommandClass kSsRERotateSourceInClass;
extern const CommandClass kSsRERotateDestInClass;
extern const CommandClass kSsREPerspeciveSourceClass;
extern const CommandClass kSsREPerspeciveDestClass;
extern const CommandClass kSsREFallingSquaresLTClass;
extern const CommandClass kSsREFallingSquaresRTClass;
extern const CommandClass kSsREFallingSquaresTopClass;
extern const CommandClass kSsREFallingSquaresLBClass;
extern const CommandClass kSsREFallingSquaresLTVClass;
extern const CommandClass kSsREFallingSquaresRTVClass;
extern const CommandClass kSsREFallingSquaresRBVClass;
extern const CommandClass kSsREFallingSquaresLTDClass;
extern const CommandClass kSsREFallingSquaresRTDClass;
extern const CommandClass kSsREFallingSquaresRBDClass;
extern const CommandClass kSsREFallingSquaresLBDClass;
extern const CommandClass kSsRECorkLRClass;
extern const CommandClass kSsRECorkRLClass;
extern const CommandClass kSsRECorkTBClass;
extern const CommandClass kSsRECorkBTClass;
extern const CommandClass kRectangleSlideRightClass;
