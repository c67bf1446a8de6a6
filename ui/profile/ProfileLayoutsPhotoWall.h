#pragma once

// Registers the layout resources of the photo wall and its photo and works rows, unless they are registered.
void registerPhotoWallLayouts();
