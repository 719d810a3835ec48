// The records of the saver file. Each is a file format: byte-packed, little-endian, and
// pinned below to its documented size and field offsets. The same records are the kind
// records inside a BLOCK.
#pragma once

#include "platform/win32.h"

// A tag is four ASCII letters in reading order, read as a little-endian 32-bit number.
#define MAKETAG(a, b, c, d) \
    ((DWORD)(BYTE)(a) | ((DWORD)(BYTE)(b) << 8) | ((DWORD)(BYTE)(c) << 16) | ((DWORD)(BYTE)(d) << 24))

#define TAG_HEAD MAKETAG('H', 'E', 'A', 'D')
#define TAG_IMAG MAKETAG('I', 'M', 'A', 'G')
#define TAG_TEXT MAKETAG('T', 'E', 'X', 'T')
#define TAG_APPL MAKETAG('A', 'P', 'P', 'L')
#define TAG_SOND MAKETAG('S', 'O', 'N', 'D')
#define TAG_ANIM MAKETAG('A', 'N', 'I', 'M')
#define TAG_ENDB MAKETAG('E', 'N', 'D', 'B')

// Object and sound kinds.
#define KIND_PICT MAKETAG('p', 'i', 'c', 't')
#define KIND_WAVE MAKETAG('w', 'a', 'v', 'e')
#define KIND_MIDI MAKETAG('m', 'i', 'd', 'i')

// Record sizes.
#define SCRHEADERSIZE 2148
#define SCRIMAGESIZE 84
#define SCRTEXTSIZE 362
#define SCRAPPLETSIZE 56
#define SCRSOUNDSIZE 314
#define SCRANIMSIZE 64
#define SCRENDSIZE 52
#define APPLETOBJECTSIZE 32

// Flags shared by the content records.
#define SCRFLAG_VALID 0x0001       // must be set in every content block
#define SCRFLAG_COMPRESSED 0x8000  // data (pictures of a script) stored as one zlib stream
#define SCRIMAGE_REMAP 0x0004      // palette displays: nearest-colour remapping, not dithering
#define SCRSOUND_HOLD 0x4000       // the show does not go on past this sound item
#define SCRANIM_CONVERTED 0x0100   // frames need no conversion to the display palette
#define SCRANIM_CLOSEONCLEAR 0x10000
#define SCRANIM_CLOSEONHEAD 0x20000
#define SCRHEADER_PREVIEW 0x0001  // a preview picture follows the header record

// Version a new header gets.
#define SCRHEADER_VERSION 0x20061

#pragma pack(push, 1)

// The prefix every block begins with.
typedef struct tagSCRPREFIX {
    DWORD tag;
    DWORD size;
} SCRPREFIX;

typedef struct tagSCRHEADER {
    DWORD tag;
    DWORD size;
    DWORD flags;
    DWORD version;
    LONG screenwide;
    LONG screendeep;
    COLORREF backcolour;
    DWORD created;
    BYTE reserved[8];
    WORD preview;
    CHAR owner[262];
    CHAR organisation[262];
    CHAR creator[262];
    CHAR title[262];
    CHAR description[1058];
} SCRHEADER;

typedef struct tagSCRIMAGE {
    DWORD tag;
    DWORD size;
    DWORD flags;
    LONG xoffset;
    LONG yoffset;
    LONG anchor;
    LONG appeareffect;
    LONG disappeareffect;
    LONG speed;
    DWORD reserved1;
    LONG waitseconds;
    DWORD reserved2;
    LONG displayseconds;
    DWORD datasize;
    BYTE reserved[28];
} SCRIMAGE;

typedef struct tagSCRTEXT {
    DWORD tag;
    DWORD size;
    DWORD flags;
    LONG xoffset;
    LONG yoffset;
    LONG boxwide;
    LONG boxdeep;
    LONG anchor;
    LONG fontheight;
    COLORREF textcolour;
    COLORREF backcolour;
    LONG speed;
    LONG displayseconds;
    DWORD reserved1;
    LONG layout;
    LONG justify;
    LONG margin;
    CHAR facename[294];
} SCRTEXT;

typedef struct tagSCRAPPLET {
    DWORD tag;
    DWORD size;
    DWORD flags;
    LONG stacksize;
    LONG picturecount;
    LONG soundcount;
    BYTE reserved[32];
} SCRAPPLET;

typedef struct tagSCRSOUND {
    DWORD tag;
    DWORD size;
    DWORD flags;
    DWORD kind;
    DWORD datasize;
    BYTE reserved[294];
} SCRSOUND;

typedef struct tagSCRANIM {
    DWORD tag;
    DWORD size;
    DWORD flags;
    LONG xoffset;
    LONG yoffset;
    LONG anchor;
    BYTE reserved1[8];
    DWORD datasize;
    BYTE reserved[28];
} SCRANIM;

typedef struct tagSCREND {
    DWORD tag;
    DWORD size;
    DWORD flags;
    DWORD headerdistance;  // stored XOR HEADERDISTANCEMASK
    DWORD headercrc;       // stored XOR HEADERCRCMASK
    DWORD programcheck;
    BYTE reserved[28];
} SCREND;

// A picture or sound object of a script block; also the entry of an object list in memory.
typedef struct tagAPPLETOBJECT {
    DWORD kind;
    DWORD datasize;
    LONG number;
    HGLOBAL hdata;  // meaningless in the file
    BYTE reserved[16];
} APPLETOBJECT;

#pragma pack(pop)

static_assert(sizeof(SCRPREFIX) == 8);
static_assert(sizeof(SCRHEADER) == SCRHEADERSIZE);
static_assert(offsetof(SCRHEADER, flags) == 8 && offsetof(SCRHEADER, version) == 12);
static_assert(offsetof(SCRHEADER, screenwide) == 16 && offsetof(SCRHEADER, screendeep) == 20);
static_assert(offsetof(SCRHEADER, backcolour) == 24 && offsetof(SCRHEADER, created) == 28);
static_assert(offsetof(SCRHEADER, preview) == 40 && offsetof(SCRHEADER, owner) == 42);
static_assert(offsetof(SCRHEADER, organisation) == 304 && offsetof(SCRHEADER, creator) == 566);
static_assert(offsetof(SCRHEADER, title) == 828 && offsetof(SCRHEADER, description) == 1090);

static_assert(sizeof(SCRIMAGE) == SCRIMAGESIZE);
static_assert(offsetof(SCRIMAGE, xoffset) == 12 && offsetof(SCRIMAGE, anchor) == 20);
static_assert(offsetof(SCRIMAGE, appeareffect) == 24 && offsetof(SCRIMAGE, disappeareffect) == 28);
static_assert(offsetof(SCRIMAGE, speed) == 32 && offsetof(SCRIMAGE, waitseconds) == 40);
static_assert(offsetof(SCRIMAGE, displayseconds) == 48 && offsetof(SCRIMAGE, datasize) == 52);
static_assert(offsetof(SCRIMAGE, reserved) == 56);

static_assert(sizeof(SCRTEXT) == SCRTEXTSIZE);
static_assert(offsetof(SCRTEXT, boxwide) == 20 && offsetof(SCRTEXT, anchor) == 28);
static_assert(offsetof(SCRTEXT, fontheight) == 32 && offsetof(SCRTEXT, textcolour) == 36);
static_assert(offsetof(SCRTEXT, backcolour) == 40 && offsetof(SCRTEXT, speed) == 44);
static_assert(offsetof(SCRTEXT, displayseconds) == 48 && offsetof(SCRTEXT, layout) == 56);
static_assert(offsetof(SCRTEXT, justify) == 60 && offsetof(SCRTEXT, margin) == 64);
static_assert(offsetof(SCRTEXT, facename) == 68);

static_assert(sizeof(SCRAPPLET) == SCRAPPLETSIZE);
static_assert(offsetof(SCRAPPLET, stacksize) == 12 && offsetof(SCRAPPLET, picturecount) == 16);
static_assert(offsetof(SCRAPPLET, soundcount) == 20 && offsetof(SCRAPPLET, reserved) == 24);

static_assert(sizeof(SCRSOUND) == SCRSOUNDSIZE);
static_assert(offsetof(SCRSOUND, kind) == 12 && offsetof(SCRSOUND, datasize) == 16);

static_assert(sizeof(SCRANIM) == SCRANIMSIZE);
static_assert(offsetof(SCRANIM, xoffset) == 12 && offsetof(SCRANIM, anchor) == 20);
static_assert(offsetof(SCRANIM, datasize) == 32 && offsetof(SCRANIM, reserved) == 36);

static_assert(sizeof(SCREND) == SCRENDSIZE);
static_assert(offsetof(SCREND, headerdistance) == 12 && offsetof(SCREND, headercrc) == 16);
static_assert(offsetof(SCREND, programcheck) == 20 && offsetof(SCREND, reserved) == 24);

static_assert(sizeof(APPLETOBJECT) == APPLETOBJECTSIZE);
static_assert(offsetof(APPLETOBJECT, datasize) == 4 && offsetof(APPLETOBJECT, number) == 8);
static_assert(offsetof(APPLETOBJECT, hdata) == 12 && offsetof(APPLETOBJECT, reserved) == 16);
