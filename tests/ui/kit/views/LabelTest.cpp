/*
 * Checks Label's text shadow and how it treats markup. The shadow test runs three layouts:
 * centred, left with an upward shadow, and wrapped. Each time it compares a render with the shadow
 * against a render without it, pixel by pixel. The other tests require that any text, set at
 * construction or later, stays plain text that opens no links. A label switched to rich text must
 * draw no shadow at all.
 */
#include "ui/kit/views/Label.h"

#include <gtest/gtest.h>
#include "ui/Rendered.h"

namespace kelvo {
namespace {

// The two colours differ in every channel, so an exact match picks out pure shadow or pure text
// pixels. Anti-aliased pixels that blend the two match neither and are left out of every count.
const QColor kShadow(255, 0, 0);
const QColor kText(0, 0, 0);

using test::render;

TEST(Label, ShadowIsDrawnUnderTheText) {
    const struct {
        const char* name;
        Qt::Alignment alignment;
        bool wordWrap;
        QPoint offset;
    } cases[] = {
        {"centred", Qt::AlignCenter, false, {2, 2}},
        {"left, shadow above", Qt::AlignLeft | Qt::AlignVCenter, false, {-1, -2}},
        {"wrapped", Qt::AlignLeft | Qt::AlignTop, true, {2, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Label label("WM 网盘");
        label.resize(200, 60);
        label.setFontSize(32, true);
        label.setTextColor(kText);
        label.setTextAlignment(c.alignment);
        label.setWordWrap(c.wordWrap);
        QImage plain = render(label);

        label.setShadow(kShadow, c.offset);
        EXPECT_EQ(label.shadowColor(), kShadow);
        EXPECT_EQ(label.shadowOffset(), c.offset);
        QImage shadowed = render(label);
        int textPixels = 0;
        int shadowPixels = 0;
        int overlaps = 0;
        int uncovered = 0;
        for (int y = 0; y < plain.height(); ++y) {
            for (int x = 0; x < plain.width(); ++x) {
                shadowPixels += shadowed.pixelColor(x, y) == kShadow;
                if (plain.pixelColor(x, y) != kText) {
                    continue;
                }
                ++textPixels;
                // the text is drawn last: where it lies it covers its shadow
                uncovered += shadowed.pixelColor(x, y) != kText;
                // This is the text pixel whose shadow lands on (x, y). For example, with offset
                // (2, 2), text at (10, 10) casts its shadow on (12, 12). If (12, 12) is text as
                // well, the shadow fell on the text there, so `uncovered` staying 0 proves the
                // text was drawn after it.
                QPoint under = QPoint(x, y) - c.offset;
                // valid() drops points moved off the image; at x = 0, an offset of 2 gives x = -2.
                overlaps += plain.valid(under) && plain.pixelColor(under) == kText;
            }
        }
        ASSERT_GT(textPixels, 0);
        EXPECT_EQ(uncovered, 0);
        EXPECT_GT(shadowPixels, 0);
        EXPECT_GT(overlaps, 0);
        // the shadow lies where the text is, moved by the offset: a fully covered shadow
        // row has a fully covered text row the offset above it
        auto firstRow = [](const QImage& image, const QColor& colour) {
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    if (image.pixelColor(x, y) == colour) {
                        return y;
                    }
                }
            }
            // -1 means the colour is not drawn anywhere.
            return -1;
        };
        // The check runs only for downward offsets. With the "shadow above" case's -2, the shadow
        // starts above the text, so there is no lower bound to test.
        if (c.offset.y() > 0) {
            // For example, if the text's first row is 15 and the offset is 2, no pure shadow pixel
            // may appear above row 17.
            EXPECT_GE(firstRow(shadowed, kShadow), firstRow(plain, kText) + c.offset.y());
        }

        // An invalid QColor removes the shadow, and the render must match the plain one exactly.
        label.setShadow(QColor());
        EXPECT_EQ(render(label), plain);
    }
}

TEST(Label, AnyTextIsShownAsWrittenNeverAsMarkup) {
    // Each string would be a tag, image, link or entity if read as markup.
    for (const char* text : {"<b>网盘</b>", "<img src=x>", "<font size=50>大</font>",
                             "<a href=\"http://example.invalid\">点我</a>", "&lt;amp&gt;"}) {
        Label label(QString::fromUtf8(text));
        EXPECT_EQ(label.textFormat(), Qt::PlainText) << text;
        label.setText(QString::fromUtf8(text));
        EXPECT_EQ(label.textFormat(), Qt::PlainText) << text;
        EXPECT_FALSE(label.openExternalLinks()) << text;
    }
    // the tags take room as the characters they are
    EXPECT_GT(Label("<b>网盘</b>").sizeHint().width(), Label("网盘").sizeHint().width());
}

TEST(Label, RichTextHasNoShadow) {
    Label label("<b>网盘</b>");
    label.setTextFormat(Qt::RichText);  // a label that asks for markup
    label.resize(200, 60);
    label.setFontSize(32);
    QImage plain = render(label);
    label.setShadow(kShadow, QPoint(2, 2));
    // Even with a shadow set, the rich-text render is identical to the one without it.
    EXPECT_EQ(render(label), plain);
}

}  // namespace
}  // namespace kelvo
