#pragma once

// Registers the layouts of the side deck's screens ("CenterViewController", "KivoCenterBarViewController",
// each with its tall-screen variant); later calls change nothing.
void registerShellLayouts();
