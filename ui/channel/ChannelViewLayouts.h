#pragma once

// Registers the room screen's layout and its tall-screen variant; later calls change nothing.
void registerChannelViewLayouts();
