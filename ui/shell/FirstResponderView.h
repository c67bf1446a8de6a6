#pragma once
// Finds the first responder in a view tree, so that screens can resign it to put the keyboard away.
#include "platform/ui/View.h"

// The view itself when it is the first responder, else the first one found among its subviews in their
// order, depth first; nullptr when there is none. Callers resign it to put the keyboard away.
platform::View* firstResponderView(platform::View* view);
