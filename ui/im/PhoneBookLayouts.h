#pragma once

// Registers the layout resources of the phone-book screens (number binding, the code screen, the
// contact-matching settings, the add-friend entry, the phone-book friends and the invitation), unless
// they are registered.
void registerPhoneBookLayouts();
