#pragma once

// Registers the layouts of the room's gift picker, its items and its count list, and of the activity
// strip; later calls change nothing.
void registerChannelGiftLayouts();
