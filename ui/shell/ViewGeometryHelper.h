#pragma once
// Shorthand accessors for the components of a view's frame (unused so far).
#include "platform/ui/View.h"

// Frame accessors for views. No screen uses them yet; they stay as the shell's shared shorthand for frames.

// One component of a view's frame; 0 for no view.
float width(const platform::View* view);
float height(const platform::View* view);
float x(const platform::View* view);
float y(const platform::View* view);
// The frame's y plus its height.
float bottom(const platform::View* view);

// Change one component of the frame and keep the other three; nothing for no view.
void setWidth(platform::View* view, float width);
void setHeight(platform::View* view, float height);
void setX(platform::View* view, float x);
void setY(platform::View* view, float y);
