#pragma once
// A picture of a view and its subviews, as the back drag shows the previous screen.
#include <memory>

#include "platform/graphics/Image.h"
#include "platform/ui/View.h"

// A picture of the view's bounds with its subviews, at the main screen's scale.
std::shared_ptr<platform::Image> takeSnapShot(platform::View& view);
