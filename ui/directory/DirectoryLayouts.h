#pragma once

// Registers the layouts of the live lists, my subscriptions and the category list (the footer, the rows,
// the empty view and the screens); later calls change nothing.
void registerDirectoryLayouts();

// The programme timeline's rows; called by registerDirectoryLayouts.
void registerTimelineLayouts();

// The live hall's and the live world's layouts (called by registerDirectoryLayouts).
void registerLiveHallLayouts();

// The layouts of the channel search and its my-channel page (called by registerDirectoryLayouts).
void registerChannelSearchLayouts();
