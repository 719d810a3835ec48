#include <gtest/gtest.h>

#include <random>
#include <string>

#include "applet/applet_fixture.h"

namespace vexa::testing {
namespace {

TEST_F(AppletTest, TablesAddFindAssign) {
    ASSERT_TRUE(Start("\n"));
    applet.line = 5;
    VALUE v;
    APPLETMakeValue(&v, APPLETKIND_INTEGER, 3, APPLETMakeVariableName("count"));
    EXPECT_EQ(APPLETAddVariable(&applet, &v), 0);
    EXPECT_EQ(applet.variablecount, 3);
    APPLETMakeValue(&v, APPLETKIND_INTEGER, 4, APPLETMakeVariableName("counter"));
    EXPECT_EQ(APPLETAddVariable(&applet, &v), 3);
    EXPECT_EQ(applet.errorline, 5);
    EXPECT_EQ(applet.variablecount, 3);  // a failed add leaves the table as it was
    applet.error = 0;

    APPLETMakeValue(&v, APPLETKIND_INTEGER, 0, 0);
    EXPECT_EQ(APPLETAddVariable(&applet, &v), 4);
    applet.error = 0;

    VALUE got{};
    EXPECT_EQ(APPLETGetVariable(&applet, &got, 3), 4);  // beyond the count
    applet.error = 0;
    EXPECT_EQ(APPLETFindVariable(&applet, &got, APPLETMakeVariableName("coun")), 0);
    EXPECT_EQ(APPLETGetIntFromValue(&got), 3);

    // Kind words must agree in every bit, also in the upper 16.
    APPLETMakeValue(&v, 0x10001, 9, 0);
    EXPECT_EQ(APPLETAssignVariable(&applet, APPLETMakeVariableName("count"), &v), 10);
    applet.error = 0;
    APPLETMakeValue(&v, APPLETKIND_INTEGER, 9, 0);
    EXPECT_EQ(APPLETAssignVariable(&applet, APPLETMakeVariableName("count"), &v), 0);
    APPLETFindVariable(&applet, &got, APPLETMakeVariableName("count"));
    EXPECT_EQ(APPLETGetIntFromValue(&got), 9);
    EXPECT_EQ(got.name, APPLETMakeVariableName("coun"));
    EXPECT_EQ(APPLETAssignVariable(&applet, APPLETMakeVariableName("none"), &v), 9);

    // After any error a search for an existing variable records code 9.
    applet.error = 4;
    APPLETFindVariable(&applet, &got, APPLETMakeVariableName("count"));
    EXPECT_EQ(applet.error, 9);
}

// The index beside the variable table finds exactly what the search in order finds: the first
// record with the key, through appends, overwrites that change a record's key (also to a key
// an earlier or a later record has, and to 0) and growth to thousands of records.
TEST_F(AppletTest, TheIndexFindsWhatTheOrderedSearchFinds) {
    ASSERT_TRUE(Start("\n"));
    std::mt19937 random(7);
    auto key = [&](int n) { return (DWORD)(n % 5000 + 1) * 2654435761u | 1; };
    auto ordered = [&](DWORD k) {
        const VALUE *records = static_cast<const VALUE *>(GlobalLock(applet.hvariables));
        LONG found = -1;
        for (LONG i = 0; i < applet.variablecount && found < 0; ++i)
            if (records[i].name == k) found = i;
        GlobalUnlock(applet.hvariables);
        return found;
    };
    for (int step = 0; step < 6000; ++step) {
        VALUE v;
        if (step < 3000 || random() % 3 != 0) {
            APPLETMakeValue(&v, APPLETKIND_INTEGER, step, key((int)random()));
            APPLETAddVariable(&applet, &v);  // a repeated key fails with 3, the table unchanged
        } else {
            const LONG at = (LONG)(random() % (unsigned)applet.variablecount);
            APPLETGetVariable(&applet, &v, at);
            v.name = random() % 10 == 0 ? 0 : key((int)random());
            APPLETPutVariable(&applet, &v, at);
        }
        applet.error = 0;
        for (int probe = 0; probe < 4; ++probe) {
            const DWORD k = key((int)random());
            VALUE got{};
            got.name = k ^ 1;
            APPLETFindVariable(&applet, &got, k);
            const LONG want = ordered(k);
            ASSERT_EQ(APPLETFindVariableIndex(&applet, k), want) << "step " << step;
            if (want >= 0) {
                VALUE record;
                APPLETGetVariable(&applet, &record, want);
                ASSERT_EQ(got.value, record.value) << "step " << step;
                ASSERT_EQ(applet.error, 0);
            } else {
                ASSERT_EQ(applet.error, APPLETERR_NOVARIABLE) << "step " << step;
            }
            applet.error = 0;
        }
    }
    EXPECT_GT(applet.variablecount, 2000);
    EXPECT_NE(applet.variableindex, nullptr) << "the index fell out of step and was dropped";
    // The search for key 0 goes in order too.
    VALUE got{};
    EXPECT_EQ(APPLETFindVariableIndex(&applet, 0), ordered(0));
    APPLETFindVariable(&applet, &got, 0);
}

TEST_F(AppletTest, LabelsFindAndRepeat) {
    ASSERT_TRUE(Start("a()\n:here\nb()\n:there\n"));
    EXPECT_EQ(applet.labelcount, 2);
    VALUE got{};
    EXPECT_EQ(APPLETFindLabel(&applet, &got, APPLETMakeVariableName("there")), 0);
    EXPECT_EQ(APPLETGetIntFromValue(&got), 3);
    EXPECT_EQ(APPLETFindLabel(&applet, &got, APPLETMakeVariableName("gone")), 14);
}

TEST_F(AppletTest, StackPushPop) {
    ASSERT_TRUE(Start("\n"));
    VALUE v;
    EXPECT_EQ(APPLETPop(&applet, &v), 1);
    EXPECT_STREQ(APPLETError(&applet), "Stack overflow");
    applet.error = 0;
    for (LONG i = 0; i < 8191; ++i) {
        APPLETMakeValue(&v, VALUE_INT, i, 0);
        ASSERT_EQ(APPLETPush(&applet, &v), 0) << i;
    }
    EXPECT_EQ(APPLETPush(&applet, &v), 1);
    EXPECT_EQ(applet.stackdepth, 8191);
    applet.error = 0;
    EXPECT_EQ(APPLETPop(&applet, &v), 0);
    EXPECT_EQ(APPLETGetIntFromValue(&v), 8190);
    EXPECT_EQ(applet.stackdepth, 8190);
}

// The tables, like the stack, are locked once from their first record to the release, however
// often they grow (and move) in between; the release leaves no lock on them.
TEST_F(AppletTest, TheTablesAreLockedOnceForTheScriptsLife) {
    std::string text;
    for (int i = 0; i < 300; ++i) text += "declareint(@v" + std::to_string(i) + ")\n:l" + std::to_string(i) + "\n";
    ASSERT_TRUE(Start(text));
    const HGLOBAL labels = applet.hlabels;
    EXPECT_EQ(GlobalFlags(labels) & 0xFF, 1u);
    for (int i = 0; i < 600; ++i) ASSERT_EQ(APPLETProcessLine(&applet, window), 0) << i;
    const HGLOBAL variables = applet.hvariables;
    EXPECT_EQ(applet.variablecount, 302);  // with the two predefined texts
    EXPECT_EQ(GlobalFlags(variables) & 0xFF, 1u);
    EXPECT_EQ(Int("v299"), 0);
    APPLETFreeApplet(&applet);
    loaded = false;
    EXPECT_EQ(applet.variablerecords, nullptr);
    EXPECT_EQ(applet.labelrecords, nullptr);
    EXPECT_EQ(GlobalFlags(variables), 0x8000u) << "unlocked and freed (an invalid handle)";
    EXPECT_EQ(GlobalFlags(labels), 0x8000u);
}

TEST_F(AppletTest, NoMarkerIsStackCorrupted) {
    ASSERT_TRUE(Start("\n"));
    VALUE v;
    APPLETMakeValue(&v, VALUE_INT, 1, 0);
    APPLETPush(&applet, &v);
    EXPECT_EQ(APPLETExecuteFunction(&applet, window, "add"), 7);
    EXPECT_EQ(applet.stackdepth, 0);  // the top was taken, nothing else touched
    EXPECT_EQ(APPLETExecuteFunction(&applet, window, "nosuch"), 8);
}

}  // namespace
}  // namespace vexa::testing
