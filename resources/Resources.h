// The program's pictures, built into Qt resources: the main icon at
// ":/icons/wiatrownik.png" and the bitmaps at ":/bitmaps/<name>".
#pragma once

// Registers the resources. Linking any user of this function keeps them in
// the program, and calling it more than once does no harm.
void InitResources();
