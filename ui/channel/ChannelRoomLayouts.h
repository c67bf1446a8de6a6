#pragma once

// Registers the layouts of the room's overlays and widgets; later calls change nothing.
void registerChannelRoomLayouts();
