/*
 * Builds the main screen's widgets once, each tagged with a number, and places them from a fixed
 * table of frames for landscape (1024 x 748) and portrait (768 x 1004). apply lays them out again
 * after a turn. find reaches any tagged part through the container that holds it, so other code
 * can address the screen's parts by tag alone.
 */
#include "ui/main/MyKelvoLayout.h"

#include <array>
#include <map>

#include "ui/kit/views/Button.h"
#include "ui/kit/views/ImageView.h"
#include "ui/kit/views/Label.h"
#include "ui/kit/views/ScrollView.h"
#include "ui/kit/views/View.h"

namespace kelvo {

namespace {

using Layout = MyKelvoLayout;

// One element's frame for each orientation, in its parent's coordinates.
struct Place {
    QRect landscape;
    QRect portrait;
};

// Each row holds a section button's number, its title, and its selected and unselected pictures;
// the bottom bar creates the buttons in this order.
constexpr std::array<Layout::Section, 6> kSections{{
    {101, "我的网盘", "已选我的网盘按钮", "未选我的网盘按钮"},
    {102, "Lumo", "已选Lumo按钮", "未选Lumo按钮"},
    {103, "相册备份", "已选相册备份按钮", "未选相册备份按钮"},
    {104, "最近上传", "已选最近修改按钮", "未选最近修改按钮"},
    {105, "浏览记录", "已选浏览记录按钮", "未选浏览记录按钮"},
    {106, "设置", "已选设置按钮", "未选设置按钮"},
}};

// Every tag that apply lays out. The back button is listed twice, and end() stops before the last
// entry, so a walk from begin() to end() meets it once.
constexpr std::array<int, 28> kTags{
    Layout::kBackground, Layout::kTopBar, Layout::kTitleArea, Layout::kTitle, Layout::kBackButton,
    Layout::kListSwitch, Layout::kNewFolder, Layout::kSort, Layout::kContent, Layout::kBottomBar,
    101, 102, 103, 104, 105, 106, Layout::kSignOut, Layout::kPhotoView, Layout::kPhotoContent,
    Layout::kPhotoStatus, Layout::kPhotoFilter, Layout::kFilterAll, Layout::kFilterBacked,
    Layout::kFilterNotBacked, Layout::kRecentlySwitch, Layout::kHistoryEdit,
    Layout::kHistoryDeleteAll,
    // the back button's place is set by the folder browser; the table gives its start
    Layout::kBackButton};

const std::map<int, Place>& places() {
    // Some rows share a frame: the recent switch and the history edit button stand at one place
    // (portrait x 768 - 54 = 714), and build makes both at alpha 0.
    static const std::map<int, Place> table{
        {Layout::kBackground, {{0, 0, 1024, 748}, {0, 0, 768, 1004}}},
        {Layout::kTopBar, {{1, 0, 1024, 46}, {1, 0, 767, 46}}},
        {Layout::kTitleArea, {{0, 0, 1024, 699}, {0, 0, 768, 958}}},
        {Layout::kTitle, {{362, 2, 300, 43}, {204, 2, 300, 43}}},
        {Layout::kBackButton, {{10, 9, 116, 30}, {10, 9, 116, 30}}},
        {Layout::kListSwitch, {{879, 8, 30, 30}, {636, 8, 30, 30}}},
        {Layout::kNewFolder, {{929, 8, 30, 30}, {677, 8, 30, 30}}},
        {Layout::kSort, {{979, 8, 30, 30}, {720, 8, 30, 30}}},
        {Layout::kContent, {{0, 30, 1024, 670}, {0, 30, 768, 928}}},
        {Layout::kBottomBar, {{0, 698, 1024, 51}, {0, 956, 768, 51}}},
        {101, {{305, 4, 56, 44}, {160, 4, 56, 44}}},
        {102, {{381, 4, 56, 44}, {236, 4, 56, 44}}},
        {103, {{452, 4, 56, 44}, {307, 4, 56, 44}}},
        {104, {{527, 5, 56, 44}, {382, 5, 56, 44}}},
        {105, {{604, 4, 56, 44}, {459, 4, 56, 44}}},
        {106, {{677, 4, 56, 44}, {532, 4, 56, 44}}},
        {Layout::kSignOut, {{968, 4, 56, 44}, {711, 4, 56, 44}}},
        {Layout::kPhotoView, {{1, 0, 1024, 714}, {1, 0, 768, 970}}},
        {Layout::kPhotoContent, {{1, 46, 1024, 598}, {1, 46, 768, 854}}},
        {Layout::kPhotoStatus, {{1, 644, 1024, 40}, {1, 900, 768, 40}}},
        {Layout::kPhotoFilter, {{1, 3, 1024, 39}, {1, 3, 768, 39}}},
        {Layout::kFilterAll, {{412, 5, 67, 30}, {284, 5, 67, 30}}},
        {Layout::kFilterBacked, {{479, 5, 67, 30}, {351, 5, 67, 30}}},
        {Layout::kFilterNotBacked, {{545, 5, 67, 30}, {417, 5, 67, 30}}},
        {Layout::kRecentlySwitch, {{970, 7, 30, 30}, {768 - 54, 8, 30, 30}}},
        {Layout::kHistoryEdit, {{970, 7, 30, 30}, {768 - 54, 8, 30, 30}}},
        {Layout::kHistoryDeleteAll, {{870, 7, 82, 33}, {768 - 154, 8, 82, 33}}},
    };
    return table;
}

QWidget* patterned(QWidget* parent, int tag, const char* picture) {
    auto* view = new ImageView(parent);
    View::setTag(view, tag);
    view->setPattern(picture);
    return view;
}

Button* pictureButton(QWidget* parent, int tag, const char* picture) {
    auto* button = new Button(parent);
    View::setTag(button, tag);
    // A null picture leaves the button without an image; such buttons are drawn from a fill or a
    // title instead.
    if (picture) {
        button->setImage(picture);
    }
    return button;
}

}  // namespace

const MyKelvoLayout::Section* MyKelvoLayout::section(int tag) {
    // A linear search of the six rows; a number outside 101 to 106 gives nullptr.
    for (const Section& s : kSections) {
        if (s.tag == tag) {
            return &s;
        }
    }
    return nullptr;
}

QRect MyKelvoLayout::viewFrame(bool landscape) {
    return landscape ? QRect(0, 0, 1024, 748) : QRect(0, 0, 768, 1004);
}

QRect MyKelvoLayout::frame(int tag, bool landscape) {
    // at() throws std::out_of_range for a tag with no row in the table.
    const Place& place = places().at(tag);
    return landscape ? place.landscape : place.portrait;
}

const int* MyKelvoLayout::begin() {
    return kTags.data();
}

const int* MyKelvoLayout::end() {
    return kTags.data() + kTags.size() - 1;  // the back button once
}

int MyKelvoLayout::titleX(bool landscape, bool settings) {
    // Settings puts the title's x near the view's middle (511 of 1024, 383 of 768); other sections
    // use the title label's own x, 362 or 204.
    if (settings) {
        return landscape ? 511 : 383;
    }
    return landscape ? 362 : 204;
}

void MyKelvoLayout::build(QWidget* view, bool landscape) {
    // Creation order is stacking order among siblings: the background and top bar lie lowest, the
    // content above them, and the title area over the content's top edge.
    patterned(view, kBackground, kBackgroundPicture);
    patterned(view, kTopBar, kTopBarPicture);
    auto* content = new ScrollView(view);
    View::setTag(content, kContent);
    content->setShowsHorizontalScrollIndicator(false);

    // the title area lies over the content's top edge; it takes touches only on its parts
    auto* area = new QWidget(view);
    View::setTag(area, kTitleArea);
    auto* title = new Label(area);
    View::setTag(title, kTitle);
    title->setFontSize(22, true);
    title->setTextColor(QColor(0x33, 0x3B, 0x47));
    title->setTextAlignment(Qt::AlignCenter);
    // the back button's title names the folder above, so it has a plain face rather than
    // the picture that reads "返回"
    Button* back = pictureButton(area, kBackButton, nullptr);
    back->setFill(QColor(0xE8, 0xEE, 0xF6), 6);
    back->setTitle(QString(), QColor(0x1F, 0x6F, 0xD6));
    back->setTitleFontSize(15);
    back->hide();
    // a screen reader names the picture buttons by what they do
    pictureButton(area, kListSwitch, kGridPicture)->setAccessibleName("切换列表或网格");
    Button* newFolder = pictureButton(area, kNewFolder, nullptr);
    newFolder->setAccessibleName("新建文件夹");
    newFolder->setTitle("+", QColor(0x1F, 0x6F, 0xD6));
    newFolder->setTitleFontSize(24);
    Button* sort = pictureButton(area, kSort, nullptr);
    sort->setTitle("排序", QColor(0x1F, 0x6F, 0xD6));
    sort->setTitleFontSize(14);

    auto* bottom = new QWidget(view);
    View::setTag(bottom, kBottomBar);
    // The object name lets the style sheet's rule match only the bar and not its buttons, and
    // WA_StyledBackground makes a plain QWidget paint that background.
    bottom->setObjectName("bottomBar");
    bottom->setAttribute(Qt::WA_StyledBackground);
    bottom->setStyleSheet("#bottomBar { background: #F2F4F7; border-top: 1px solid #D5DAE1; }");
    // Each section button shows its unselected picture by default and its selected one in the
    // Selected state, and its title names it to a screen reader.
    for (const Section& s : kSections) {
        Button* button = pictureButton(bottom, s.tag, s.unselected);
        button->setImage(s.selected, Button::State::Selected);
        button->setAccessibleName(s.title);
    }
    Button* signOut = pictureButton(bottom, kSignOut, nullptr);
    signOut->setTitle("退出", QColor(0xD0, 0x3B, 0x3B));
    signOut->setTitleFontSize(15);

    auto* photos = new QWidget(view);
    View::setTag(photos, kPhotoView);
    auto* photoContent = new ScrollView(photos);
    View::setTag(photoContent, kPhotoContent);
    auto* status = new Label(photos);
    View::setTag(status, kPhotoStatus);
    status->setTextAlignment(Qt::AlignCenter);
    // The photo view, and the filter bar below, both start hidden at alpha 0.
    View::setAlpha(photos, 0);

    auto* filter = new QWidget(view);
    View::setTag(filter, kPhotoFilter);
    pictureButton(filter, kFilterAll, "全部按钮")->setAccessibleName("全部");
    pictureButton(filter, kFilterBacked, "已备份按钮")->setAccessibleName("已备份");
    pictureButton(filter, kFilterNotBacked, "未备份按钮")->setAccessibleName("未备份");
    View::setAlpha(filter, 0);
    // These three buttons are direct children of the view rather than of the title area, so find
    // looks for them among the view's own children; all three start at alpha 0.
    for (auto [tag, picture] :
         {std::pair{kRecentlySwitch, kGridPicture}, std::pair{kHistoryEdit, "通用编辑按钮"},
          std::pair{kHistoryDeleteAll, "全部删除"}}) {
        Button* button = pictureButton(view, tag, picture);
        button->setAccessibleName(tag == kRecentlySwitch ? "切换列表或网格"
                                  : tag == kHistoryEdit  ? "编辑"
                                                         : "全部删除");
        View::setAlpha(button, 0);
    }
    // Frames are set only once every part exists, since apply looks each part up by its tag.
    apply(view, landscape);
}

void MyKelvoLayout::apply(QWidget* view, bool landscape) {
    // The view keeps its position and takes the orientation's size.
    View::setFrame(view, QRect(view->pos(), viewFrame(landscape).size()));
    for (const int* tag = begin(); tag != end(); ++tag) {
        if (*tag == kBackButton) {
            continue;  // placed by the folder browser
        }
        if (QWidget* element = find(view, *tag)) {
            View::setFrame(element, frame(*tag, landscape));
        }
    }
    QWidget* back = find(view, kBackButton);
    // An empty geometry means the back button has never been placed; once the folder browser has
    // set its frame, a turn leaves the button where it is.
    if (back && back->geometry().isEmpty()) {
        View::setFrame(back, frame(kBackButton, landscape));
    }
}

QWidget* MyKelvoLayout::find(QWidget* view, int tag) {
    // the screen's own parts are looked for in the containers that hold them: pages and
    // panels drawn into the screen number their parts as they like
    QWidget* holder = view;
    // Section buttons and the sign-out button live in the bottom bar, so a tag such as 103 is
    // looked up there rather than across the whole screen.
    if ((tag >= kFirstSection && tag <= kLastSection) || tag == kSignOut) {
        holder = View::viewWithTagInScreen(view, kBottomBar);
    } else if (tag == kTitle || tag == kBackButton || tag == kListSwitch || tag == kNewFolder ||
               tag == kSort) {
        holder = View::viewWithTagInScreen(view, kTitleArea);
    } else if (tag == kFilterAll || tag == kFilterBacked || tag == kFilterNotBacked) {
        holder = View::viewWithTagInScreen(view, kPhotoFilter);
    } else if (tag == kPhotoContent || tag == kPhotoStatus) {
        holder = View::viewWithTagInScreen(view, kPhotoView);
    } else {
        // Top-level parts are matched among the view's direct children first; if none matches, the
        // search falls through to the whole view.
        for (QWidget* child : view->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (View::tag(child) == tag) {
                return child;
            }
        }
    }
    // When the container is not found, the result is nullptr rather than a search.
    return holder ? View::viewWithTagInScreen(holder, tag) : nullptr;
}

Button* MyKelvoLayout::button(QWidget* view, int tag) {
    // The cast gives nullptr when the tagged part is missing or is not a Button.
    return qobject_cast<Button*>(find(view, tag));
}

Label* MyKelvoLayout::title(QWidget* view) {
    return qobject_cast<Label*>(find(view, kTitle));
}

ScrollView* MyKelvoLayout::content(QWidget* view) {
    return qobject_cast<ScrollView*>(find(view, kContent));
}

ScrollView* MyKelvoLayout::photoContent(QWidget* view) {
    return qobject_cast<ScrollView*>(find(view, kPhotoContent));
}

}  // namespace kelvo
