#pragma once

// Registers the layouts of the room's input bar and text entry and of its gift widgets; later calls change
// nothing.
void registerChannelInputLayouts();
