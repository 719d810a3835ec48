// The platform's API: the one header the system includes to reach windows, drawing,
// memory, files, the registry and sound.
#pragma once

#include "platform/win32/types.h"
#include "platform/win32/kernel.h"
#include "platform/win32/registry.h"
#include "platform/win32/user.h"
#include "platform/win32/gdi.h"
#include "platform/win32/mmsystem.h"
#include "platform/win32/inflate.h"
