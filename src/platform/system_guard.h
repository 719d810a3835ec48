// Included first in every file of the system (the build passes it with -include).
// The system reaches the clock, files, printing and the display only through the
// platform; direct calls of the C library for those are made compile errors here.
#pragma once

// Standard headers that mention the names below are read before the names are
// poisoned, so including them later in system code stays possible.
#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <functional>
#include <limits>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <numeric>
#include <optional>
#include <random>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>
#include <zlib.h>

#pragma GCC poison fopen freopen fclose fread fwrite fgets fputs fscanf printf fprintf vprintf vfprintf puts putchar perror
#pragma GCC poison gettimeofday clock_gettime usleep nanosleep getenv popen
// Names that records also use as field names are caught only where they are called.
#define time(...) vexa_forbidden_call_use_the_platform_clock
#define clock(...) vexa_forbidden_call_use_the_platform_clock
#define sleep(...) vexa_forbidden_call_use_the_platform_timers
#pragma GCC poison cout cerr clog ifstream ofstream fstream
#pragma GCC poison SDL_Init SDL_CreateWindow cairo_create pango_layout_new fluid_synth_new
