#include "ui/main/BackTitle.h"

#include <string>

#include <gtest/gtest.h>

namespace kelvo {
namespace {

TEST(BackTitleTest, TitleAndWidthOfEveryKindOfParent) {
    struct Case {
        const char* parent;
        bool myDisk;
        int increment;
        const char* title;
        int width;
    };
    const Case cases[] = {
        // ten wide characters are shortened; the increment says entering or going up
        {"/Netdisk/工作资料汇总二零一二/", true, BackTitle::kEnteringIncrement, "工作资料..一二",
         152},
        {"/Netdisk/工作资料汇总二零一二/", true, BackTitle::kGoingUpIncrement, "工作资料..一二",
         134},
        {"/Netdisk/工作资料汇总二零一二", true, BackTitle::kEnteringIncrement, "工作资料..一二",
         152},
        // four narrow characters keep the base width
        {"/Netdisk/Docs/", true, BackTitle::kEnteringIncrement, "Docs", 116},
        // a section's root is named after the section
        {"/Netdisk/", true, BackTitle::kEnteringIncrement, "我的网盘", 116},
        {"/Netdisk", false, BackTitle::kGoingUpIncrement, "Lumo", 116},
        {"/Syncbox/", false, BackTitle::kEnteringIncrement, "Lumo", 116},
        {"Syncbox", false, BackTitle::kGoingUpIncrement, "Lumo", 116},
        // a folder deeper down keeps its own name, even one beginning "Net"
        {"/Netdisk/Network/", true, BackTitle::kEnteringIncrement, "Network", 116},
        {"/Syncbox/Netflix/", false, BackTitle::kEnteringIncrement, "Netflix", 116},
        // five to eight wide characters widen the button by 18 points each past four
        {"/Netdisk/项目文件夹/", true, BackTitle::kEnteringIncrement, "项目文件夹", 134},
        {"/Netdisk/一二三四五六七八/", true, BackTitle::kEnteringIncrement, "一二三四五六七八",
         188},
        // nine wide characters are one too many
        {"/Netdisk/一二三四五六七八九/", true, BackTitle::kGoingUpIncrement, "一二三四..八九", 134},
        // two narrow characters count as one wide: 16 narrow still fit, 18 do not
        {"/Netdisk/abcdefghijklmnop/", true, BackTitle::kEnteringIncrement, "abcdefghijklmnop",
         188},
        {"/Netdisk/abcdefghijklmnopqr/", true, BackTitle::kEnteringIncrement, "abcd..qr", 152},
        // a longer title never gets a narrower button than a four-character one
        {"/Netdisk/abcde/", true, BackTitle::kEnteringIncrement, "abcde", 116},
        {"/Netdisk/Reports/", true, BackTitle::kEnteringIncrement, "Reports", 116},
        // characters beyond the 16-bit range are whole characters: never cut in half
        {"/Netdisk/😀😀😀😀😀😀😀😀😀😀/", true, BackTitle::kEnteringIncrement, "😀😀😀😀..😀😀", 152},
    };
    for (const Case& c : cases) {
        BackTitle title = BackTitle::forParent(c.parent, c.myDisk, c.increment);
        EXPECT_EQ(title.title, c.title) << c.parent;
        EXPECT_EQ(title.width, c.width) << c.parent;
    }
}

}  // namespace
}  // namespace kelvo
