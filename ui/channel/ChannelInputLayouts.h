#pragma once

// Registers the layouts of the room's input bar and text entry; later calls change nothing.
void registerChannelInputLayouts();
