// Every fallible call of the platform failed in turn: for each kind (global memory, GDI objects,
// device contexts, windows, timers, files), the Nth call of that kind fails, for every N that a
// load and a show of every item kind (pictures, text pages, wave and MIDI sounds, an animation,
// a script of every command) reach. Whatever fails, the run ends without a fault, gives back
// every handle it took, and names the failure where it names one.
#include "platform/fault_injection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "saverfile/saver_fixture.h"
#include "shell/saver_shell.h"
#include "shell/show_fixture.h"

namespace {

using vexa::platform::FaultKind;

// Every command of the script language, on pictures and sounds of the script.
const char kEveryCommand[] = R"(declareint(@a,7)
declareint(@b)
declarearray(&v,8)
@b=add(sub(mul(@a,3),div(@a,2)),mod(@a,4))
@b=pow(2,abs(-5))
@b=bitand(bitor(bitxor(@a,5),3),shiftleft(1,shiftright(64,2)))
@b=and(or(not(0),isequal(1,1)),isnotequal(1,2))
@b=max(min(isgreaterthan(3,2),islessthan(2,3)),isgreaterthanorequalto(islessthanorequalto(1,1),0))
@b=random(100)
setarrayvalue(&v,1,getarrayvalue(&v,0))
inc(@a,2)
dec(@a)
do()
inc(@b)
while(islessthan(@b,3))
gosub(:sub)
goto(:on)
:sub
return()
:on
@a=getsystemtime()
declarestring($s,"Hello")
declarestring($t)
strcpy($t,$s)
strcat($t," World")
strsub($t,$s,1,3)
strfromint($t,-42)
strfromchar($t,65)
strgettime($t)
@b=strlen($t)
@b=strcmp($s,"He")
@b=strcmpi($s,"hello")
@b=strgetchar($s,2)
strupr($s)
strlwr($s)
setfont("Arial",18,1,1,1,30)
setposition(4,4)
settextforecolor(makecolor(255,200,0))
settextbackcolor(getfixedcolor(20))
settexttransparent(0)
print("Abc",gethorizontalpos(),getverticalpos(),$_OWN,$_ORG)
setbrushcolor(getsyscolor(5))
setpencolor(getsavercolor(),3)
setdrawingoffset(2,2)
savegraphicstate()
fillrect(0,0,40,30)
framerect(1,1,50,40)
fillellipse(10,10,60,50)
frameellipse(12,12,62,52)
fillroundrect(5,5,70,60,8,8)
frameroundrect(6,6,71,61,9,9)
line(0,0,100,80)
drawedge(20,20,80,60,10,15)
@b=setpixel(3,3,255)
@b=getpixel(3,3)
setarrayvalue(&v,2,40)
setarrayvalue(&v,5,40)
setarrayvalue(&v,6,70)
fillpolygon(&v,4)
framepolygon(&v,4)
beziercurve(&v,4)
arc(0,0,80,60,0,90)
framepie(0,0,80,60,90,180)
fillpie(0,0,80,60,180,270)
drawgradient(0,16777215,0,0,100,80,1)
restoregraphicstate()
@b=paragraphtext("Words that wrap over lines",5,5,60,1,3)
@b=gettextlength("abc")
@b=gettextdepth("abc")
@b=getscreenwidth()
@b=getscreendepth()
@b=getscreenbits()
getpicturedimensions(1,@a,@b,@b)
drawpicture(1,5,5)
drawpicture(1,30,10,1,0)
drawpicture(32514,60,5)
savescreenarea(0,0,30,30)
restorescreenarea(40,40)
@b=copyscreenarea(50,50,0,0,20,20)
playsound(1)
@b=issoundplaying()
sleep(100)
killsound()
beep(16)
clearscreen(255)
if(1,:done)
:done
end()
)";

saverfixture::SaverFile EveryItem() {
    saverfixture::SaverFile file;
    file.header.screenwide = 160;
    file.header.screendeep = 120;
    SAVERBYTES wave = {1, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x40, 0x1F, 0, 0, 1, 0, 8, 0};
    wave.resize(16 + 400, 0x80);
    const SAVERBYTES midi = {'M', 'T', 'h', 'd', 0,  0, 0,    6, 0, 0,    0,  1,  0,  96,   'M', 'T', 'r',
                             'k', 0,   0,   0,   12, 0, 0xC0, 5, 0, 0x90, 60, 96, 64, 0x80, 60,  0,   0};
    file.AddSound(KIND_WAVE, wave);
    file.AddSound(KIND_MIDI, midi);
    file.AddAnimation(saverfixture::MakeAnimation(12, 10, 2), true);
    file.AddApplet({saverfixture::MakeDib(8, 6, 4)}, {wave}, kEveryCommand, true);
    // A picture and a text page that go after one cycle and one second.
    SCRIMAGE picture{};
    picture.tag = TAG_IMAG;
    picture.flags = SCRFLAG_VALID;
    picture.speed = 80;
    picture.appeareffect = 7;
    picture.disappeareffect = 1;
    picture.displayseconds = 1;
    const SAVERBYTES dib = saverfixture::MakeDib(20, 14, 8);
    picture.datasize = (DWORD)dib.size();
    file.AddRecord(&picture, sizeof picture, dib);
    SCRTEXT text{};
    text.tag = TAG_TEXT;
    text.flags = SCRFLAG_VALID | 0x200;
    text.layout = 5;
    text.boxwide = 80;
    text.fontheight = 12;
    text.displayseconds = 1;
    std::snprintf(text.facename, sizeof(text.facename), "Arial");
    const std::string words = "Two lines\r\nof a page";
    file.AddRecord(&text, sizeof text, SAVERBYTES(words.begin(), words.end()));
    return file;
}

struct Outcome {
    vexa::platform::LiveHandles live;
    bool fired = false;
    std::vector<std::string> boxes;
    std::uint64_t calls = 0;
};

// Loads the file and plays it for three virtual seconds with the Nth call of `kind` failing (0:
// none), on a deep or a palette display.
Outcome RunWithFault(const std::string &path, FaultKind kind, std::uint64_t nth, int bits) {
    vexa::platform::Options options = showtest::ShowOptions(3000);
    options.screen_width = 160;
    options.screen_height = 120;
    options.bits = bits;
    options.module_path = path;
    Outcome outcome;
    std::string error;
    EXPECT_TRUE(vexa::platform::Initialize(options, &error)) << error;
    showtest::ShowRecorder recorder;
    vexa::platform::SetObserver(&recorder);
    vexa::platform::ArmFault(kind, nth);
    char command[] = "s";
    WinMain(GetModuleHandleA(nullptr), 0, command, SW_SHOWNORMAL);
    outcome.fired = vexa::platform::FaultFired();
    outcome.calls = vexa::platform::FaultCalls();
    vexa::platform::DisarmFault();
    outcome.live = vexa::platform::CountLiveHandles();
    outcome.boxes = recorder.boxes;
    vexa::platform::SetObserver(nullptr);
    vexa::platform::Shutdown();
    return outcome;
}

// The texts a failure of the show may put in a message box: a script that cannot start says
// its interpreter's error, which stays "Ok" when its stack or line table cannot be allocated.
bool NamedFailure(const std::string &text) {
    static const char *const kTexts[] = {"Ok", "Error allocating memory", "Stack overflow", "Inappropriate value",
                                         "Sound or picture not found"};
    return std::any_of(std::begin(kTexts), std::end(kTexts), [&](const char *t) { return text == t; });
}

class FaultInjection : public ::testing::TestWithParam<FaultKind> {};

TEST_P(FaultInjection, EveryFailureOfAKindEndsCleanly) {
    const FaultKind kind = GetParam();
    saverfixture::SaverFile file = EveryItem();
    const std::string path = saverfixture::WriteFile("every-item.scr", file.Bytes());
    for (int bits : {32, 8}) {
        const Outcome clean = RunWithFault(path, kind, 0, bits);
        ASSERT_TRUE(clean.live.Empty()) << "a run without failures leaves nothing behind";
        ASSERT_GT(clean.calls, 0u) << vexa::platform::FaultKindName(kind) << " calls are made";
        // On the deep display every call fails in turn, or a spread of 60 of them across all
        // when there are more; on the palette display, which adds the reduction paths, a spread
        // of 16 (a run takes a quarter of a second in a sanitizer build). VEXA_FAULT_EVERY=1
        // fails every call in turn at both depths: the full sweep, minutes a kind, run by hand.
        const char *every = std::getenv("VEXA_FAULT_EVERY");
        const std::uint64_t step = every && std::string(every) == "1"
                                       ? 1
                                       : std::max<std::uint64_t>(1, clean.calls / (bits == 32 ? 60 : 16));
        for (std::uint64_t nth = 1; nth <= clean.calls; nth += step) {
            const Outcome o = RunWithFault(path, kind, nth, bits);
            const std::string where = std::string(vexa::platform::FaultKindName(kind)) + " call " +
                                      std::to_string(nth) + " of " + std::to_string(clean.calls) + " at " +
                                      std::to_string(bits) + " bits";
            EXPECT_TRUE(o.fired) << where;
            EXPECT_EQ(o.live.memory, 0u) << where;
            EXPECT_EQ(o.live.gdi_objects, 0u) << where;
            EXPECT_EQ(o.live.dcs, 0u) << where;
            EXPECT_EQ(o.live.windows, 0u) << where;
            EXPECT_EQ(o.live.timers, 0u) << where;
            EXPECT_EQ(o.live.files, 0u) << where;
            for (const std::string &box : o.boxes) EXPECT_TRUE(NamedFailure(box)) << where << ": \"" << box << "\"";
            if (::testing::Test::HasFailure()) return;  // one failing call is enough to read
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, FaultInjection,
                         ::testing::Values(FaultKind::GlobalMemory, FaultKind::GdiObject, FaultKind::DeviceContext,
                                           FaultKind::Window, FaultKind::Timer, FaultKind::File),
                         [](const ::testing::TestParamInfo<FaultKind> &info) {
                             return std::string(vexa::platform::FaultKindName(info.param));
                         });

}  // namespace
