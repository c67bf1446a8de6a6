#pragma once

// Registers the layouts of the room's gift picker, its items and its count list; later calls change
// nothing.
void registerChannelGiftLayouts();
