/*
 * Checks that ImageView rounds its corners for two kinds of content: a small picture stretched
 * over the view, and a named pattern. For each, the square render is kept as a reference, and the
 * corner pixels must be opaque in it. A negative radius is then shown to read back as 0 and to
 * render exactly like the square view. A radius of 12 must clear all four corners and leave the
 * edge midpoints and the centre unchanged.
 */
#include "ui/kit/views/ImageView.h"

#include <functional>

#include <gtest/gtest.h>
#include "ui/Rendered.h"

namespace kelvo {
namespace {

using test::render;

TEST(ImageView, CornerRadiusClipsThePicture) {
    const struct {
        const char* name;
        std::function<void(ImageView&)> dress;
    } cases[] = {
        {"stretched",
         [](ImageView& view) {
             QPixmap red(6, 6);
             red.fill(Qt::red);
             view.setImage(red);
         }},
        // the login screen's background pattern, opaque all over
        {"pattern", [](ImageView& view) { view.setPattern("Default"); }},
    };
    // These are the extreme pixels of the 60 x 40 view, and a 12-pixel arc cuts each of them away.
    const QPoint corners[] = {{0, 0}, {59, 0}, {0, 39}, {59, 39}};
    // The midpoint of each edge and the centre lie well past the 12-pixel arcs, so rounding must
    // not touch them.
    const QPoint inside[] = {{30, 0}, {0, 20}, {30, 20}, {59, 20}, {30, 39}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImageView view;
        view.resize(60, 40);
        c.dress(view);
        QImage square = render(view);
        for (QPoint corner : corners) {
            // Opaque corners before rounding mean a clear corner afterwards can only come from the
            // radius, not from the content.
            ASSERT_EQ(square.pixelColor(corner).alpha(), 255);
        }
        // a radius below 0 is taken as square corners
        view.setCornerRadius(-4);
        EXPECT_EQ(view.cornerRadius(), 0);
        EXPECT_EQ(render(view), square);

        view.setCornerRadius(12);
        EXPECT_EQ(view.cornerRadius(), 12);
        QImage rounded = render(view);
        for (QPoint corner : corners) {
            EXPECT_EQ(rounded.pixelColor(corner).alpha(), 0) << corner.x() << "," << corner.y();
        }
        // the edges between the corners and the middle stay as they were
        for (QPoint point : inside) {
            EXPECT_EQ(rounded.pixelColor(point), square.pixelColor(point))
                << point.x() << "," << point.y();
        }
    }
}

}  // namespace
}  // namespace kelvo
