// Limits the loader holds a saver file to. A saver file is input from strangers: every length,
// count and dimension in it is checked against these before memory is asked for.
#pragma once

// Largest data object of one block (or of one script object) in memory, after inflation:
// 256 MiB. A picture of the largest dimensions at 24 bits is 768 MiB, so the two limits
// together bound a picture to what a screen saver can reasonably show.
#define MAXBLOCKDATA (256u * 1024u * 1024u)

// Largest total of the data one load keeps in memory (every block's data and script objects,
// after inflation, and the preview picture): 1 GiB. Each block's share is charged before its
// memory is asked for, so a file of many large blocks fails at the first block past the total
// ("data-budget") instead of exhausting the machine.
#define MAXLOADDATA (1024u * 1024u * 1024u)

// Largest picture side in pixels (width and height each), pictures and preview alike.
#define MAXDIBSIDE 16384

// Largest number of objects in one object list of a script block (numbers run 1 to 16383).
#define MAXAPPLETOBJECTS 16383

// Largest number of frames of one animation.
#define MAXANIMFRAMES 65536
