#include "player/launch_state.h"

LaunchState Launch;
