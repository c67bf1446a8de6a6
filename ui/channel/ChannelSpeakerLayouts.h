#pragma once

// Registers the layouts of the room's speaker widgets (the current-speaker panel, the free-talk speaker
// list and its row, the speaker queue and its row); later calls change nothing.
void registerChannelSpeakerLayouts();
