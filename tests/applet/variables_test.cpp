#include <gtest/gtest.h>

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
