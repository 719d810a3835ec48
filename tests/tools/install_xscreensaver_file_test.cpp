// Adding and removing our entry of the `programs:` resource in the shapes the file comes in.
#include <gtest/gtest.h>

#include <string>

// The tools are no library; this unit needs nothing but the standard library.
#include "tools/xscreensaver_file.cpp"

namespace {

using vexa::tools::FindPrograms;
using vexa::tools::WithoutProgram;
using vexa::tools::WithProgram;

// Entries are told apart by this path, not by their title, so it is passed to both the adding and
// the removing function.
const std::string kPath = "/home/u/.local/share/vexa/savers/demo";
const std::string kEntry = "\"Demo\"  " + kPath + " -root";

// One form of the file together with what adding and then removing our entry must make of it.
struct Shape {
    const char *what;
    std::string before;
    std::string after;    // with our entry added
    // False where adding has to supply something the file lacked, such as a separator or a final
    // newline, because removing our entry leaves that in place.
    bool restores;        // removing it gives `before` back byte for byte
    std::string removed;  // what removing gives otherwise
};

TEST(XscreensaverFile, AddAndRemoveInEveryShape) {
    // In the file this reads as the entry, a blank, the characters `\n`, then a backslash that
    // continues the value on the next line.
    const std::string line = "\t\t" + kEntry + " \\n\\\n";
    // The entry goes after the last one that has a separator, so it stands before a last entry
    // without one. `programs: qix -root` has no such place: qix first gets a separator, which
    // removal then leaves behind.
    const Shape shapes[] = {
        {"list ending in a blank line", "a: 1\nprograms:\t\\\n\t\tqix -root \\n\\\n\n",
         "a: 1\nprograms:\t\\\n\t\tqix -root \\n\\\n" + line + "\n", true, ""},
        {"last entry without a separator, then another resource",
         "programs:\t\\\n\t\tqix -root \\n\\\n-\t\tlament -root\nb: 2\n",
         "programs:\t\\\n\t\tqix -root \\n\\\n" + line + "-\t\tlament -root\nb: 2\n", true, ""},
        {"indentation of the enabled entries is kept",
         "programs: \\\n    qix -root \\n\\\n- GL:   gears -root \\n\\\n\n",
         "programs: \\\n    qix -root \\n\\\n- GL:   gears -root \\n\\\n    " + kEntry + " \\n\\\n\n", true, ""},
        {"an entry continued over two lines",
         "programs:\t\\\n\t\t\"Qix\" qix -root \\\n\t\t\t-solid \\n\\\n\t\tlament\n",
         "programs:\t\\\n\t\t\"Qix\" qix -root \\\n\t\t\t-solid \\n\\\n" + line + "\t\tlament\n", true, ""},
        {"the whole value on the resource line", "programs: qix -root\nb: 2\n",
         "programs: qix -root\\n\\\n" + line + "\nb: 2\n", false, "programs: qix -root\\n\\\n\nb: 2\n"},
        {"an empty value at the end of a file without a newline", "programs:", "programs:\\\n" + line + "\n", false,
         "programs:\\\n\n"},
        {"no resource (and a file without a final newline)", "mode: random",
         "mode: random\nprograms:\t\\\n" + line + "\n", false, "mode: random\n"},
        {"no file", "", "programs:\t\\\n" + line + "\n", true, ""},
        {"a comment and a continued resource that mention programs: stay alone",
         "# programs: old\nx: a \\\nprograms: b\nprograms:\t\\\n\t\tqix \\n\\\n\n",
         "# programs: old\nx: a \\\nprograms: b\nprograms:\t\\\n\t\tqix \\n\\\n" + line + "\n", true, ""},
    };
    for (const Shape &s : shapes) {
        bool changed = false;
        // Each shape goes through add, add again and remove, each step working on the text the one
        // before it gave.
        std::string added = WithProgram(s.before, kPath, kEntry, &changed);
        EXPECT_TRUE(changed) << s.what;
        EXPECT_EQ(added, s.after) << s.what;
        // The result parses to the old commands plus ours, in order.
        std::vector<std::string> commands;
        for (const auto &e : FindPrograms(added).entries) commands.push_back(e.command);
        ASSERT_FALSE(commands.empty()) << s.what;
        // Parsed back as well as compared, so our path must come out as a whole command, exactly
        // once.
        EXPECT_EQ(std::count(commands.begin(), commands.end(), kPath), 1) << s.what;

        // `changed` is still true from the first call, so the second has to clear it and not
        // merely leave it alone.
        std::string again = WithProgram(added, kPath, kEntry, &changed);
        EXPECT_FALSE(changed) << s.what;
        EXPECT_EQ(again, added) << s.what;

        bool removed = false;
        std::string back = WithoutProgram(added, kPath, &removed);
        EXPECT_TRUE(removed) << s.what;
        EXPECT_EQ(back, s.restores ? s.before : s.removed) << s.what;
    }
}

// The four entries cover a title with and without a visual, a visual alone and a bare command; in
// each, the command must come out without any of these.
TEST(XscreensaverFile, EntriesAreParsedWithVisualsTitlesAndDisabledMarks) {
    std::string text =
        "programs:\t\\\n-\t\t\"Qix (solid)\"  qix -root -solid \\n\\\n  default-n:  attraction -root \\n\\\n"
        "- GL: \t\"Gears\" gears -root \\n\\\n\t\tlament -root";
    auto r = FindPrograms(text);
    ASSERT_TRUE(r.found);
    // The loop below indexes up to 3, so a shorter list has to stop the test here.
    ASSERT_EQ(r.entries.size(), 4u);
    const char *commands[] = {"qix", "attraction", "gears", "lament"};
    const bool disabled[] = {true, false, true, false};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(r.entries[i].command, commands[i]) << i;
        EXPECT_EQ(r.entries[i].disabled, disabled[i]) << i;
        EXPECT_TRUE(r.entries[i].linestart) << i;
    }
    // The text ends right after this entry, with neither a separator nor a newline, and the parser
    // must report that so that nothing is put behind it.
    EXPECT_FALSE(r.entries[3].terminated);
}

// Here our path is listed twice, first with an old title and then disabled, with another saver
// between them.
TEST(XscreensaverFile, ReinstallReplacesOurEntryInPlaceAndDropsCopies) {
    std::string before = "programs:\t\\\n\t\t\"Old title\"  " + kPath + " -root \\n\\\n\t\tqix -root \\n\\\n-\t\t" +
                         kPath + " -root \\n\\\n\n";
    bool changed = false;
    std::string after = WithProgram(before, kPath, kEntry, &changed);
    EXPECT_TRUE(changed);
    // The first of the two keeps its place before qix and gets the new title; the disabled copy
    // goes.
    EXPECT_EQ(after, "programs:\t\\\n\t\t" + kEntry + " \\n\\\n\t\tqix -root \\n\\\n\n");

    bool removed = false;
    EXPECT_EQ(WithoutProgram(after, kPath, &removed), "programs:\t\\\n\t\tqix -root \\n\\\n\n");
    EXPECT_TRUE(removed);
    // Another saver whose path only starts like ours is not ours.
    std::string other = "programs:\t\\\n\t\t" + kPath + "2 -root \\n\\\n\n";
    // `demo2` contains the whole of kPath, so a search for the path as plain text would wrongly
    // take out this entry.
    EXPECT_EQ(WithoutProgram(other, kPath, &removed), other);
    EXPECT_FALSE(removed);
}

}  // namespace
