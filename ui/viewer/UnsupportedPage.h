#pragma once

#include "ui/viewer/ViewerPage.h"

namespace kelvo {

class Button;
class ImageView;
class Label;

// The page of a file the viewer cannot show: on black, the icon (100001), the message
// "<name>\n文件格式不支持,请选择其它打开方式" (100002) and the open-with button (100003),
// whose tap is the viewer's. Its large preview is the picture "不支持的格式".
class UnsupportedPage : public ViewerPage {
    Q_OBJECT
  public:
    enum Tag { kIcon = 100001, kMessage = 100002, kOpenWith = 100003 };
    static constexpr const char* kIconPicture = "通用大不开图标";
    static constexpr const char* kButtonPicture = "竖版通用打开方式按钮";
    static constexpr const char* kPreviewPicture = "不支持的格式";
    static constexpr const char* kMessageText = "%1\n文件格式不支持,请选择其它打开方式";

    UnsupportedPage(const QString& path, QSize size, QWidget* parent = nullptr);

    void layoutForSize(QSize size, int orientation) override;

    Button* openWithButton() const { return button_; }
    Label* message() const { return message_; }

    // The three parts' frames on a page of that size.
    static QRect iconFrame(QSize page);
    static QRect messageFrame(QSize page);
    static QRect buttonFrame(QSize page);

  private:
    ImageView* icon_;
    Label* message_;
    Button* button_;
};

}  // namespace kelvo
