#pragma once

// Registers the layouts of the sub-channel list (the screen, its section header, its row and the small
// remaining-time view); later calls change nothing.
void registerSubChannelLayouts();
