#pragma once

// Registers the broadcast screen's layout (landscape, 480 by 320) and the gift item's; later calls change
// nothing.
void registerLiveBroadcastLayouts();
